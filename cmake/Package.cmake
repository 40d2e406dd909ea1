# Package.cmake: cpack makes a Debian package and a tarball of what cmake --install installs:
# kiv and kivrep, the bundled add-ons, the SDK (libkivcore, headers, CMake and pkg-config files)
# and its docs. From the release build: (cd build/release && cpack); scripts/package.sh builds,
# packs and tries the package in a scratch root.
set(CPACK_PACKAGE_NAME kiv)
set(CPACK_PACKAGE_VENDOR "The Kiv developers")
set(CPACK_PACKAGE_CONTACT "The Kiv developers <kiv@kiv.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small component engine for games and multimedia")
set(CPACK_PACKAGE_DESCRIPTION
  "Kiv's host program reads a repository of add-ons, loads a screen, an input\n"
  "and a timer component from add-on shared objects and runs a render loop the\n"
  "keyboard steers. The package holds the engine (kiv), the repository tool\n"
  "(kivrep), the bundled terminal, window and timer add-ons, and the SDK for\n"
  "building add-ons: libkivcore, its headers, a CMake package, a pkg-config file\n"
  "and a guide with an example.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 8)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kiv.example.org/")
# The libraries the programs and add-ons link (SDL, libepoxy, the C++ runtime), from the
# system's own records; and the ldconfig trigger for libkivcore.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# shlibs: what a package built against libkivcore depends on, from its soname.
file(WRITE ${PROJECT_BINARY_DIR}/debian/shlibs
  "libkivcore ${PROJECT_VERSION_MAJOR} kiv (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
  ${PROJECT_BINARY_DIR}/debian/shlibs)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")

# What Debian wants beside every package's files: the copyright and a compressed changelog
# (changelog.gz: the package is its own upstream).
set(kiv_pkg_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/kiv)
configure_file(cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -n -9 -c ${PROJECT_BINARY_DIR}/debian/changelog > ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog)
add_custom_target(kiv_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${kiv_pkg_doc})

include(CPack)
