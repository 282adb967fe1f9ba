// SPDX-License-Identifier: GPL-3.0-or-later
// A named pipe whose reader never reads, for a writer that must still end on Ctrl+C: makes the
// pipe NAME (\\.\pipe\...) with a small buffer, appends "listening" to the file STATE, takes every
// client that connects (a client that asks only who the pipe is connects too), appends "stalled"
// once a client's bytes lie unread in the pipe, and from then on reads nothing until it is killed.
// Usage: trovik_pipe_holder NAME STATE
#include "UniqueHandle.h"

#include <cstdio>
#include <vector>

#include <windows.h>

namespace {

using trovik::win32::UniqueFileHandle;
using trovik::win32::UniqueHandle;

bool note(const wchar_t* state, const char* line)
{
    FILE* file = _wfopen(state, L"ab");
    if (file == nullptr)
        return false;
    std::fprintf(file, "%s\n", line);
    return std::fclose(file) == 0;
}

bool holdsBytes(const std::vector<UniqueFileHandle>& clients)
{
    for (const UniqueFileHandle& client : clients) {
        DWORD waiting = 0;
        if (::PeekNamedPipe(client.get(), nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0)
            return true;
    }
    return false;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: trovik_pipe_holder NAME STATE\n");
        return 2;
    }
    const UniqueHandle connected(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<UniqueFileHandle> clients;
    for (;;) {
        UniqueFileHandle pipe(::CreateNamedPipeW(argv[1], PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                                 PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 0, 4096, 0,
                                                 nullptr));
        if (!pipe.isOpen() || !connected.isOpen() || (clients.empty() && !note(argv[2], "listening")))
            return 1;
        OVERLAPPED waiting{};
        waiting.hEvent = connected.get();
        ::ResetEvent(connected.get());
        if (!::ConnectNamedPipe(pipe.get(), &waiting)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_IO_PENDING) {
                while (::WaitForSingleObject(connected.get(), 10) == WAIT_TIMEOUT) {
                    if (holdsBytes(clients)) {
                        if (!note(argv[2], "stalled"))
                            return 1;
                        ::Sleep(INFINITE);
                    }
                }
            } else if (code != ERROR_PIPE_CONNECTED) {
                return 1;
            }
        }
        clients.push_back(std::move(pipe));
    }
}
