# SPDX-License-Identifier: GPL-3.0-or-later
# The program's version record. The numbers come from project(); the rest of the record lives
# here, once, for every place that shows it: the window and trovik-split through
# <trovik/Version.h>, the application metadata, the man page and the Debian package.

# The record's text form pads the minor number to two digits and the revision to four
# (1.0.0.1 reads "1.00.0001"), the form the original program's file properties showed.
string(LENGTH "${PROJECT_VERSION_MINOR}" _minorDigits)
string(LENGTH "${PROJECT_VERSION_TWEAK}" _tweakDigits)
math(EXPR _minorPad "2 - ${_minorDigits}")
math(EXPR _tweakPad "4 - ${_tweakDigits}")
string(REPEAT "0" ${_minorPad} _minorZeros)
string(REPEAT "0" ${_tweakPad} _tweakZeros)
set(TROVIK_VERSION_TEXT
    "${PROJECT_VERSION_MAJOR}.${_minorZeros}${PROJECT_VERSION_MINOR}.${_tweakZeros}${PROJECT_VERSION_TWEAK}")

set(TROVIK_PRODUCT_NAME "Trovik")
set(TROVIK_ORIGINAL_FILENAME "Trovik.exe")
set(TROVIK_COMPANY_NAME "The Trovik developers")
set(TROVIK_LEGAL_COPYRIGHT "(c) 2026 the Trovik developers") # also the window title's notice

# The maker's addresses behind the two link labels and in the package's control data.
# Placeholders on the reserved example domains until the project has a home page of its own.
set(TROVIK_WEB_ADDRESS "http://trovik.example.org")
set(TROVIK_MAIL_ADDRESS "trovik@example.org")

# Makes the record available to C++ as trovik/Version.h (target trovik_version).
set(TROVIK_VERSION_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${TROVIK_VERSION_DIR}/trovik/Version.h @ONLY)
add_library(trovik_version INTERFACE)
target_include_directories(trovik_version INTERFACE ${TROVIK_VERSION_DIR})
