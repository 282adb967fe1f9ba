# SPDX-License-Identifier: GPL-3.0-or-later
# One commit gives one package, byte for byte: whoever builds it, in whatever folder, under
# whatever umask, at whatever time.

# The one time the build writes down (the manual pages' date, every time stamp in the package):
# SOURCE_DATE_EPOCH when the environment sets it, else the time of the last commit of this
# tree, else the time of the newest changelog entry (a tree unpacked from an archive).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(TROVIK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel --absolute-git-dir
            OUTPUT_VARIABLE _gitPlaces OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _gitResult)
        string(REPLACE "\n" ";" _gitPlaces "${_gitPlaces}")
        list(LENGTH _gitPlaces _gitPlaceCount)
        if(_gitResult EQUAL 0 AND _gitPlaceCount EQUAL 2)
            list(GET _gitPlaces 0 _gitTop)
            list(GET _gitPlaces 1 _gitDir)
        endif()
        # Only a repository of this tree itself, not one it happens to be unpacked in.
        if(DEFINED _gitTop AND _gitTop STREQUAL PROJECT_SOURCE_DIR)
            execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                OUTPUT_VARIABLE TROVIK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            # A new commit, or another one checked out, configures again with its time.
            if(EXISTS ${_gitDir}/logs/HEAD)
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_gitDir}/logs/HEAD)
            endif()
        endif()
    endif()
    if(NOT TROVIK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog _signature REGEX "^ -- " LIMIT_COUNT 1)
        string(REGEX REPLACE "^ -- .*>  " "" _changelogDate "${_signature}")
        execute_process(COMMAND date -u -d "${_changelogDate}" +%s
            OUTPUT_VARIABLE TROVIK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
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
