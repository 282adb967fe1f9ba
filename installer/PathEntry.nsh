# SPDX-License-Identifier: GPL-3.0-or-later
# The install folder as one entry of the machine's PATH, added and taken off with NSIS's own
# string and registry instructions. NSIS holds a string of NSIS_MAX_STRLEN - 1 characters at
# most and cuts a longer one without a word, so every step checks the lengths first: a PATH that
# cannot be read whole, or would not fit, is left as it is.
!include "LogicLib.nsh"
!include "WinMessages.nsh"

!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
# The search below wraps the PATH in a separator on each side.
!define /math PATH_MAX_EDIT ${NSIS_MAX_STRLEN} - 3

Var path
Var pathRead
Var pathEntry
Var pathExact
Var pathAt
Var pathWritten

!macro pathFunctions un
# The machine's PATH into $path, unexpanded; $pathRead is 1 when it was read whole and can be
# edited here without cutting it. A value too long for NSIS's strings reads as an error.
Function ${un}pathRead
    Push $0
    ClearErrors
    ReadRegStr $path HKLM "${ENVIRONMENT_KEY}" "Path"
    StrLen $0 $path
    ${If} ${Errors}
    ${OrIf} $0 > ${PATH_MAX_EDIT}
        StrCpy $pathRead 0
    ${Else}
        StrCpy $pathRead 1
    ${EndIf}
    Pop $0
FunctionEnd

# Where the entry $pathEntry stands in $path: the place of ";ENTRY;" in ";PATH;" in $pathAt, -1
# when it is not there. The last such place, as an install appends its entry and a user who
# had the folder there before keeps theirs. Windows compares names without case; $pathExact 1
# also compares case.
Function ${un}pathFind
    Push $0
    Push $1
    Push $2
    Push $3
    StrCpy $0 ";$path;"
    StrCpy $1 ";$pathEntry;"
    StrLen $2 $1
    StrLen $pathAt $0
    IntOp $pathAt $pathAt - $2
    ${DoWhile} $pathAt >= 0
        StrCpy $3 $0 $2 $pathAt
        ${If} $3 S== $1
            ${ExitDo}
        ${ElseIf} $pathExact != 1
        ${AndIf} $3 == $1
            ${ExitDo}
        ${EndIf}
        IntOp $pathAt $pathAt - 1
    ${Loop}
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

# Takes the entry that pathFind found off $path; every other entry, empty ones too, stays.
Function ${un}pathRemoveFound
    Push $0
    Push $1
    Push $2
    StrCpy $0 ";$path;"
    StrCpy $1 ""
    # A length of 0 would copy the whole string.
    ${If} $pathAt > 0
        StrCpy $1 $0 $pathAt
    ${EndIf}
    StrLen $2 $pathEntry
    IntOp $2 $2 + $pathAt
    IntOp $2 $2 + 1
    StrCpy $2 $0 "" $2
    StrCpy $0 "$1$2"
    ${If} $0 == ";"
        StrCpy $path ""
    ${Else}
        StrCpy $path $0 -1 1
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

# Writes $path back, as the expandable string Windows keeps it in, and tells the running
# programs (Explorer above all), so that a command prompt opened from now on has it.
# $pathWritten is 1 when the registry took it.
Function ${un}pathWrite
    ClearErrors
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $path
    ${If} ${Errors}
        StrCpy $pathWritten 0
    ${Else}
        StrCpy $pathWritten 1
        SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    ${EndIf}
FunctionEnd
!macroend

!insertmacro pathFunctions ""
!insertmacro pathFunctions "un."
