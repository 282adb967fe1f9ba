# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the run and test scripts: installs the Debian packages named in $@ that are missing.
# Uses apt-get as root and sudo otherwise; does nothing when everything is there already.
trovik_ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building Trovik needs.
TROVIK_BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libxcb1-dev libwayland-dev
    qt6-qpa-plugins libqt6gui6 fonts-liberation  # libqt6gui6: the GIF and ICO image plugins
    bash-completion  # tells where the completion of trovik-split is installed
    libssl-dev)  # libcrypto, for the SHA-256 of the parts
# What making the Debian package needs beyond that (cpack -G DEB): dpkg-shlibdeps for its
# dependencies, and file, which CPack runs on every packed file to find the programs.
TROVIK_PACKAGING_PACKAGES=(dpkg-dev file)
# What the tests need beyond that: GoogleTest, a real X server and five window managers with a tool that sends
# them EWMH requests, a session bus with the accessibility bus and its Python client, the fuzzer's clang, install
# checks (lintian, appstream, man; git for the package's checkouts), a headless Wayland compositor and Qt's Wayland
# plugin, the resource script, exFAT tools, strace.
TROVIK_TEST_PACKAGES=(libgtest-dev libgmock-dev xvfb xauth x11-utils imagemagick openbox metacity xdotool qt6ct
    xfwm4 fluxbox icewm wmctrl dbus at-spi2-core python3-pyatspi
    clang libclang-rt-14-dev desktop-file-utils dpkg-dev file
    lintian appstream man-db weston qt6-wayland python3 git
    jq  # a second JSON parser for what --json prints
    locales  # the German locale in which trovik-split's test reads the system's reasons
    exfatprogs exfat-fuse  # an exFAT stick on a loop device, for outputs where names cannot be exchanged
    strace)  # kills trovik-split between two renames, or fails its unlinkat, at the system call
# What the Windows build and its tests need: the MinGW-w64 cross compiler (POSIX threads), its
# binutils (objdump checks the programs' imports, objcopy strips the shipped ones), Wine to run the tests, GoogleTest's sources,
# NSIS for the installer, python3 (its zipfile) for the portable archive, and procps (pgrep) for
# the installer's test, which waits for the uninstaller; Wine's
# own fonts (the glyphs of its title-bar buttons) and Liberation Sans Narrow for "Arial Narrow";
# for the window's tests an X server, five window managers (on a session bus), the person's keys
# and the screenshots.
TROVIK_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest nsis python3 procps
    fonts-wine fonts-liberation
    xvfb xauth x11-utils xdotool openbox metacity xfwm4 fluxbox icewm dbus imagemagick)
