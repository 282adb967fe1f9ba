# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build, cross-compiled with cmake/toolchain-mingw64.cmake: what builds for Windows
# today, with its tests run under Wine.

# The pieces of the split that need no file system, built from the same sources as on Linux.
add_library(trovik_split_portable STATIC ${PROJECT_SOURCE_DIR}/split/DefaultXbiPath.cpp)
target_include_directories(trovik_split_portable PUBLIC ${PROJECT_SOURCE_DIR}/split)
target_compile_features(trovik_split_portable PUBLIC cxx_std_20)

add_subdirectory(split/win32)
# The system's dialog, message box and shell, and the dialog wrapper on top of them.
add_subdirectory(platform/win32)
add_subdirectory(dialogs)

if(TROVIK_BUILD_TESTS)
    enable_testing()
    # Debian ships GoogleTest as sources; built here, with the same compiler as the tests.
    set(TROVIK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TROVIK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    add_subdirectory(tests/win32)
endif()
