# Install.cmake: the SDK. libkivcore.so, its public headers under include/kiv/<folder>/, the
# umbrella header kiv/kiv.h, a CMake package (find_package(Kiv) gives Kiv::core), a pkg-config file, and
# under share/doc/kiv/ a guide for add-on authors with the example add-on.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(kivcore PROPERTIES EXPORT_NAME core)
install(TARGETS kivcore EXPORT KivTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The public headers (cmake/public_headers.txt), each at its place under include/kiv/; no
# other header of the engine is installed.
foreach(header IN LISTS KIV_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kiv/${folder})
endforeach()
# The umbrella header and the add-on kit beside it: class table, factory, exports.
install(DIRECTORY sdk/kiv/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kiv FILES_MATCHING PATTERN "*.h")
# For add-on authors: a short guide and the example's sources, buildable from there.
install(FILES sdk/ADDONS.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kiv)
install(DIRECTORY examples/hello-addon examples/minimal-screen DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kiv/examples)

install(EXPORT KivTargets NAMESPACE Kiv:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kiv)
configure_package_config_file(cmake/KivConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KivConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kiv
  PATH_VARS KIV_ADDON_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KivConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KivConfig.cmake ${PROJECT_BINARY_DIR}/KivConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kiv)

# The .pc file finds the prefix from its own place, so an installed tree may be moved.
file(RELATIVE_PATH KIV_PC_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" KIV_PC_PREFIX "${KIV_PC_PREFIX}")
set(KIV_PC_CFLAGS "-I\${includedir}")
configure_file(cmake/kiv.pc.in ${PROJECT_BINARY_DIR}/kiv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kiv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
