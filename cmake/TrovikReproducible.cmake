# SPDX-License-Identifier: GPL-3.0-or-later
# One commit gives one package, byte for byte: whoever builds it, in whatever folder, under
# whatever umask, at whatever time.

# The one time the build writes down (the manual pages' date, every time stamp in the package
# and in the Windows downloads): SOURCE_DATE_EPOCH when the environment sets it, else the time of
# the newest changelog entry, as Debian's own package builds take it. The tree alone gives it:
# a clone, a build where git is not installed, and an unpacked archive of one commit all give
# the same package.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(TROVIK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    set(_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
    file(STRINGS ${_changelog} _signature REGEX "^ -- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*>  " "" _changelogDate "${_signature}")
    execute_process(COMMAND date -u -d "${_changelogDate}" +%s
        OUTPUT_VARIABLE TROVIK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
    # A new entry configures again with its time.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_changelog})
    set(ENV{SOURCE_DATE_EPOCH} "${TROVIK_SOURCE_DATE_EPOCH}") # for string(TIMESTAMP) below
endif()
if(NOT TROVIK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time for the build to write down: SOURCE_DATE_EPOCH is \"${TROVIK_SOURCE_DATE_EPOCH}\"")
endif()
string(TIMESTAMP TROVIK_SOURCE_DATE "%Y-%m-%d" UTC)

# The build folder and the source folder stay out of what the compiler writes (file names of
# assertions and debug information); the test build keeps them, for its debugger.
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
                    $<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>)

# Folders that installing makes get the usual modes, not the builder's umask; files get
# install()'s own fixed modes (0644, programs 0755). The package takes both.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
