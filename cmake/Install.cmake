# Install.cmake: the SDK. libkivcore.so, its headers under include/kiv/<folder>/, the umbrella
# header kiv/kiv.h, a CMake package (find_package(Kiv) gives Kiv::core), a pkg-config file, and
# under share/doc/kiv/ a guide for add-on authors with the example add-on.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(kivcore PROPERTIES EXPORT_NAME core)
install(TARGETS kivcore EXPORT KivTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The headers an add-on may include; the ws/ and os/ implementation layers stay private.
foreach(folder gtl core persist messaging console platform components)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${folder})
    install(DIRECTORY ${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kiv/${folder}
      FILES_MATCHING PATTERN "*.h"
      PATTERN "ws" EXCLUDE PATTERN "os" EXCLUDE)
  endif()
endforeach()
# Of the host, only the wrappers are for add-ons; the rest is the program itself.
install(FILES host/GComponentWrapper.h host/DeclaredWrappers.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kiv/host)
# The umbrella header and the add-on kit beside it: class table, factory, exports.
install(DIRECTORY sdk/kiv/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kiv FILES_MATCHING PATTERN "*.h")
# For add-on authors: a short guide and the example's sources, buildable from there.
install(FILES sdk/ADDONS.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kiv)
install(DIRECTORY examples/hello-addon examples/minimal-screen DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kiv/examples)

install(EXPORT KivTargets NAMESPACE Kiv:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kiv)
configure_package_config_file(cmake/KivConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KivConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kiv)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KivConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KivConfig.cmake ${PROJECT_BINARY_DIR}/KivConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kiv)

configure_file(cmake/kiv.pc.in ${PROJECT_BINARY_DIR}/kiv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kiv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
