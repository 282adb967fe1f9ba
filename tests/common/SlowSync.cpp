// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program under test (LD_PRELOAD), this makes every wait for the disk at the end
// of a run (sync_file_range waiting for a range, fsync) last TROVIK_TEST_SYNC_DELAY_MS milliseconds
// (default 300) before it is done, so that a test can act while a run is putting its outputs on
// the disk. At the first such wait it creates the file named by TROVIK_TEST_IN_SYNC, if set, which
// tells the test that the moment has come. The data syncs made while copying go at their speed.

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void linger()
{
    const int saved = errno;
    static bool told = false;
    if (!told) {
        told = true;
        if (const char* flag = std::getenv("TROVIK_TEST_IN_SYNC")) {
            const int fd = ::open(flag, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    const char* delay = std::getenv("TROVIK_TEST_SYNC_DELAY_MS");
    const long milliseconds = delay ? std::atol(delay) : 300;
    struct timespec wait {milliseconds / 1000, (milliseconds % 1000) * 1000000};
    // A signal cuts the wait short, as it would not cut the disk's work: the call is made all the same.
    ::nanosleep(&wait, nullptr);
    errno = saved;
}

} // namespace

extern "C" int sync_file_range(int fd, off64_t offset, off64_t length, unsigned int flags)
{
    static const auto next = real<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    if (flags & SYNC_FILE_RANGE_WAIT_AFTER)
        linger();
    return next(fd, offset, length, flags);
}

extern "C" int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    linger();
    return next(fd);
}
