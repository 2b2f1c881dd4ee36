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
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);

long numberFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::atol(value) : 0;
}

std::atomic<long> reads{0};
std::atomic<long> writes{0};

}  // namespace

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
