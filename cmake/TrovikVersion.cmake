# Makes the project version available to C++ as trovik/Version.h (target trovik_version).
set(TROVIK_VERSION_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${TROVIK_VERSION_DIR}/trovik/Version.h @ONLY)
add_library(trovik_version INTERFACE)
target_include_directories(trovik_version INTERFACE ${TROVIK_VERSION_DIR})
