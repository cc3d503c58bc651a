# The NETWORK folder: its FUSE file system over the share connections, and its entries in
# the file managers' sidebars. Its tests link it without the daemon's SMB code.
pkg_check_modules(FUSE3 REQUIRED IMPORTED_TARGET fuse3)
add_library(corvinet_network_folder STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FileManagerPlaces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetworkFolderFs.cpp
)
target_include_directories(corvinet_network_folder PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(corvinet_network_folder PUBLIC corvinet_platform Qt6::Core PRIVATE PkgConfig::FUSE3)
