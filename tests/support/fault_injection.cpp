// Faults for the whole-program tests, preloaded into the program under test
// (LD_PRELOAD). Only reads and writes of files count, not of the console:
//   MORVATIX_FAULT_READ_FAILS_AT=N   the N-th read fails with EIO
//   MORVATIX_FAULT_SIGNAL=S and MORVATIX_FAULT_SIGNAL_AT_WRITE=N
//                                    signal S is sent to the process at the N-th
//                                    write, which then waits for it to act
//                                    (unless MORVATIX_FAULT_SIGNAL_WAIT=0: a
//                                    signal the process blocks never acts)
//   MORVATIX_FAULT_ABORT_AT_WRITE=N  the N-th write aborts the process, as a
//                                    failed internal check would
//   MORVATIX_FAULT_OPEN_FAILS_AT=N,M the N-th (and M-th...) open of a file for
//                                    reading (not a folder) fails with EMFILE, as when other
//                                    work holds the descriptors
//   MORVATIX_FAULT_RENAME_AT_FOLDER_OPEN=FROM:TO
//                                    the first open of a folder first renames FROM to TO,
//                                    as another program putting a file in place just then
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using OpenFunction = int (*)(const char*, int, ...);

long numberFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::atol(value) : 0;
}

// Whether `count` is one of the comma-separated numbers in the variable `name`.
bool listedInEnvironment(const char* name, long count)
{
    const char* value = std::getenv(name);
    while (value != nullptr && *value != '\0') {
        char* end = nullptr;
        if (std::strtol(value, &end, 10) == count) {
            return true;
        }
        value = *end == ',' ? end + 1 : nullptr;
    }
    return false;
}

std::atomic<long> reads{0};
std::atomic<long> writes{0};
std::atomic<long> opens{0};

}  // namespace

extern "C" int open(const char* path, int flags, ...)
{
    static const auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, unsigned));
        va_end(arguments);
    }
    static std::atomic<bool> renamed{false};
    const char* const rename = std::getenv("MORVATIX_FAULT_RENAME_AT_FOLDER_OPEN");
    if ((flags & O_DIRECTORY) != 0 && rename != nullptr && !renamed.exchange(true)) {
        const std::string names = rename;
        const std::size_t colon = names.find(':');
        if (colon != std::string::npos) {
            std::rename(names.substr(0, colon).c_str(), names.substr(colon + 1).c_str());
        }
    }
    if ((flags & O_ACCMODE) == O_RDONLY && (flags & O_DIRECTORY) == 0 &&
        listedInEnvironment("MORVATIX_FAULT_OPEN_FAILS_AT", ++opens)) {
        errno = EMFILE;
        return -1;
    }
    return real(path, flags, mode);
}

extern "C" ssize_t read(int descriptor, void* bytes, size_t count)
{
    static const auto real = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    static const long failAt = numberFromEnvironment("MORVATIX_FAULT_READ_FAILS_AT");
    if (descriptor > STDERR_FILENO && failAt > 0 && ++reads == failAt) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, bytes, count);
}

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count)
{
    static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    static const long signalAt = numberFromEnvironment("MORVATIX_FAULT_SIGNAL_AT_WRITE");
    static const int signal = static_cast<int>(numberFromEnvironment("MORVATIX_FAULT_SIGNAL"));
    static const char* const wait = std::getenv("MORVATIX_FAULT_SIGNAL_WAIT");
    static const long abortAt = numberFromEnvironment("MORVATIX_FAULT_ABORT_AT_WRITE");
    const long write = descriptor > STDERR_FILENO ? ++writes : 0;
    if (write > 0 && write == abortAt) {
        std::abort();
    }
    if (write > 0 && write == signalAt) {
        kill(getpid(), signal);
        // The signal ends the process while this write waits; it never completes.
        for (int second = 0; second < 20 && (wait == nullptr || wait[0] != '0'); ++second) {
            sleep(1);
        }
    }
    return real(descriptor, bytes, count);
}
