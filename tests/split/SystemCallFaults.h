// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace trovik::test {

// The split test program defines read, write, copy_file_range, fsync, sync_file_range, close,
// openat, the renames, links and unlinks itself; they pass every call on to the system's, except those that an armed fault matches,
// which fail as a full disk or a broken device would. The split library is linked into the same
// program, so it runs its shipped code unchanged and meets these failures.
enum class Call {
    Read,   // read, and copy_file_range from the file
    Write,  // write, and copy_file_range into the file
    Sync,   // fsync and fdatasync of a file
    WriteBack, // sync_file_range, as the disk fails while it writes back what it was given
    FolderSync, // fsync of a folder, which makes renames in it last
    Close,  // close (the descriptor is closed all the same)
    Rename, // renameat2, renameat and rename, the file as either name
    RenameFlags, // renameat2 with an exchange or no-replace flag, as where a file system lacks them
    Link,   // linkat and link, the file as either name, as where a file system has no hard links
    Unlink, // unlinkat and unlink
};

// Fails calls of that kind on files whose path contains pathPart with errorNumber, once
// bytesBefore bytes have passed (reads and writes only). Stays armed until clearFaults().
void armFault(Call call, std::string pathPart, int errorNumber, std::int64_t bytesBefore = 0);
// Fails the first rename that matches like armFault, after calling meanwhile: what another
// program does at that moment.
void armRenameFault(std::string pathPart, int errorNumber, std::function<void()> meanwhile);
// Makes the reads of files whose path contains pathPart wait, once bytesBefore bytes have passed,
// as a read from a stalled network disk waits: until a signal interrupts it (it then fails with
// EINTR, as such a read does). stalled is called once, as the first read starts to wait.
void armReadStall(std::string pathPart, std::int64_t bytesBefore, std::function<void()> stalled);
// Calls during, on the thread that makes the call, just before every fsync, fsync of a folder,
// close or write() (Sync, FolderSync, Close, Write) of a file whose path contains pathPart; the
// call then goes to the system as usual. What a slow disk does, for as long as during takes.
void watchCalls(Call call, std::string pathPart, std::function<void()> during);
// Calls created with the path and descriptor of every file that open or openat creates, just
// after the system has made it (until clearFaults()).
void watchCreations(std::function<void(const std::string& path, int fd)> created);
void clearFaults();

} // namespace trovik::test
