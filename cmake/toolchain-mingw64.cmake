# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the Windows programs on Linux with MinGW-w64 (x86_64, POSIX threads):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TROVIK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TROVIK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TROVIK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TROVIK_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${TROVIK_MINGW_TRIPLET}-objdump)
set(CMAKE_OBJCOPY ${TROVIK_MINGW_TRIPLET}-objcopy) # strips the programs that ship

# Libraries and headers come from the MinGW tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TROVIK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime (libgcc, libstdc++, winpthread, libssp) goes into each program, so that it imports
# system DLLs alone. The stack protector and fortified calls need libssp, which the driver adds
# when it links with -fstack-protector-strong. The PE image asks for address-space randomisation
# (64-bit) and a non-executable stack and heap.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va")
