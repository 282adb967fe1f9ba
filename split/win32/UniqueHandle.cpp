// SPDX-License-Identifier: GPL-3.0-or-later
#include "UniqueHandle.h"

#include <windows.h>

namespace trovik::win32 {

bool FileHandleTraits::close(void* handle) noexcept
{
    return ::CloseHandle(handle) != 0;
}

unsigned long FileHandleTraits::lastError() noexcept
{
    return ::GetLastError();
}

bool FindHandleTraits::close(void* handle) noexcept
{
    return ::FindClose(handle) != 0;
}

} // namespace trovik::win32
