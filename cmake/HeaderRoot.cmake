# HeaderRoot.cmake: the build tree's include folder. The source folders stay at the top of the
# tree (core/, persist/, ...), yet every include names them under kiv/, as the installed SDK
# lays them out. KIV_BUILD_INCLUDE_DIR/kiv/<folder> links to each source folder; the umbrella
# header and the add-on kit come from sdk/kiv/ (sdk/ is on the include path as well).
set(KIV_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
set(KIV_SOURCE_FOLDERS gtl platform core persist messaging console components host)
file(MAKE_DIRECTORY ${KIV_BUILD_INCLUDE_DIR}/kiv)
foreach(folder IN LISTS KIV_SOURCE_FOLDERS)
  set(link ${KIV_BUILD_INCLUDE_DIR}/kiv/${folder})
  if(NOT IS_SYMLINK ${link})
    file(REMOVE_RECURSE ${link})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
endforeach()

# The installed headers, one a line (cmake/public_headers.txt); every other header is private.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/public_headers.txt KIV_PUBLIC_HEADERS REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/cmake/public_headers.txt)
