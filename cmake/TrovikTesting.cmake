# SPDX-License-Identifier: GPL-3.0-or-later
include(GoogleTest)
find_package(GTest REQUIRED)

# Leak reports from the system's own libraries (fontconfig, X) are not ours to fix.
set(TROVIK_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# trovik_add_test(NAME SOURCES ... LIBS ... [QT] [LABELS ...] [TIMEOUT s])
# QT: the program has its own main() from tests/common (QApplication on the offscreen platform).
# Each GoogleTest case becomes one CTest test, so ctest -j runs them side by side.
function(trovik_add_test name)
    cmake_parse_arguments(T "QT" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} trovik_test_common GTest::gtest GTest::gmock)
    if(T_QT)
        target_link_libraries(${name} PRIVATE trovik_test_qtmain)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set(env ${TROVIK_SANITIZER_ENV} "QT_QPA_PLATFORM=offscreen" ${T_ENVIRONMENT})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_LIST ${name}_TESTS)
    # gtest_discover_tests splits list values passed as PROPERTIES (the environment, several labels)
    # into separate words, so the properties are set by a script that ctest reads after the discovery.
    set(properties ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${properties} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
        "    ENVIRONMENT [==[${env}]==] TIMEOUT ${T_TIMEOUT} LABELS [==[${T_LABELS}]==])\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
endfunction()
