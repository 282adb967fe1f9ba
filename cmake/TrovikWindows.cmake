# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build, cross-compiled with cmake/toolchain-mingw64.cmake: what builds for Windows
# today, with its tests run under Wine.

include(cmake/TrovikVersion.cmake)
# One time for the downloads, and no build folder in the programs; no link time in a program's
# header either (stripping writes the build's time there), so that two builds of one commit
# give the same programs.
include(cmake/TrovikReproducible.cmake)
add_link_options(-Wl,--no-insert-timestamp)

# The split from the same sources as on Linux, over its Win32 file layer, and trovik-split.
add_subdirectory(split)
enable_language(RC)
add_subdirectory(cli)
# The system's dialog, message box and shell, and the dialog wrapper on top of them.
add_subdirectory(platform)
add_subdirectory(dialogs)
# The window's handlers and rules, which the Windows window shares with the Qt one.
add_subdirectory(rules)
# The window program, trovik.exe.
add_subdirectory(app)
# The installer of the programs above.
add_subdirectory(installer)

if(TROVIK_BUILD_TESTS)
    enable_testing()
    # Debian ships GoogleTest as sources; built here, with the same compiler as the tests.
    set(TROVIK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TROVIK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    add_subdirectory(tests/win32)
endif()
