// SPDX-License-Identifier: GPL-3.0-or-later
#include "Stream.h"

#include <WideName.h>

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace trovik::cli {

namespace {

HANDLE handleOf(std::FILE* stream)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

} // namespace

void prepareStandardStreams()
{
    // Bytes as they are to pipes and files: UTF-8, and "\n" not made into "\r\n".
    for (std::FILE* stream : {stdout, stderr})
        ::_setmode(::_fileno(stream), _O_BINARY);
    // The progress line redraws itself with an escape sequence, which a console takes once asked to.
    const HANDLE error = handleOf(stderr);
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode))
        ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool writeText(std::FILE* stream, const std::string& text)
{
    const HANDLE handle = handleOf(stream);
    if (!isConsole(handle))
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // A console shows characters, whatever its code page: it is given them as UTF-16.
    std::wstring wide;
    if (!win32::toWide(text, wide)) {
        errno = EILSEQ;
        return false;
    }
    std::fflush(stream);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16384));
        if (!::WriteConsoleW(handle, wide.data() + done, ask, &written, nullptr) || written == 0) {
            errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

bool redrawsLines(std::FILE* stream)
{
    DWORD mode = 0;
    return ::GetConsoleMode(handleOf(stream), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace trovik::cli
