#include "platform/process_start.h"

#include "platform/output_files.h"
#include "platform/temporary_registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

namespace morvatix {

namespace {

// Signals that end a process by default and that a user, a system or another
// program sends: they are taken by the cleanup thread.
constexpr int kSentSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                SIGPROF, SIGXCPU, SIGIO,   SIGSYS,  SIGTRAP,
#ifdef SIGPWR
                                SIGPWR,
#endif
#ifdef SIGSTKFLT
                                SIGSTKFLT,
#endif
                                SIGABRT};

// Signals a fault raises in the thread that made it: a handler there hands
// them to the cleanup thread. abort() unblocks SIGABRT for its own raise, so
// it is both sent and raised.
constexpr int kFaultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

constexpr std::size_t kCleanupStack = 64 * 1024;

sigset_t taken;  // the signals the cleanup thread waits for
pthread_t cleanupThread;
std::atomic<bool> cleanupRunning{false};
std::atomic<int> faultSignal{0};  // a fault handed over, which the process then ends by

void unlinkNoted(std::intptr_t folder, const char* name)
{
    unlinkat(static_cast<int>(folder), name, 0);
}

[[noreturn]] void endBy(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// Waits for a signal, removes every temporary output and ends the process by
// that signal, as it would have ended without us.
void* removeTemporariesOnSignal(void*)
{
    int signal = 0;
    while (sigwait(&taken, &signal) != 0) {
    }
    const int fault = faultSignal.exchange(0);
    // Kept until the end, so that no temporary file is made or put in place after
    // this; a thread that faulted holding it never lets go, so it is not waited for long.
    const bool locked = temporaryLock().try_lock_for(kTemporaryLockPatience);
    (void)locked;
    removeEveryTemporary(unlinkNoted);
    endBy(fault != 0 ? fault : signal);
}

// In the thread that faulted or aborted: the cleanup thread does the rest; this one waits for the end.
void onFault(int signal)
{
    if (cleanupRunning && !pthread_equal(pthread_self(), cleanupThread)) {
        int none = 0;
        faultSignal.compare_exchange_strong(none, signal);
        pthread_kill(cleanupThread, SIGABRT);
        for (;;) {
            pause();
        }
    }
    removeEveryTemporary(unlinkNoted);
    endBy(signal);
}

// A signal is ours to act on when the caller left it at its default: not
// ignored (nohup, a background job), not blocked, and with no handler of
// another part of the program (a sanitizer's).
bool leftAtDefault(int signal, const sigset_t& inherited)
{
    struct sigaction current {};
    return sigismember(&inherited, signal) == 0 && sigaction(signal, nullptr, &current) == 0 &&
           (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

void startSignalCleanup()
{
    sigset_t inherited;
    pthread_sigmask(SIG_BLOCK, nullptr, &inherited);
    sigemptyset(&taken);
    std::vector<int> sent(std::begin(kSentSignals), std::end(kSentSignals));
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        sent.push_back(signal);
    }
    for (const int signal : sent) {
        if (leftAtDefault(signal, inherited)) {
            sigaddset(&taken, signal);
        }
    }
    // Blocked here, before any other thread exists, so that every thread inherits it and only the
    // cleanup thread takes these signals.
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    pthread_attr_t attributes;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
        started = pthread_attr_setstacksize(&attributes, kCleanupStack) == 0 &&
                  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                  pthread_create(&cleanupThread, &attributes, removeTemporariesOnSignal, nullptr) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        // Without the thread the signals end the process as before; a temporary file may stay behind.
        pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    }
    cleanupRunning = started;
    for (const int signal : kFaultSignals) {
        const bool ours = signal == SIGABRT ? sigismember(&taken, SIGABRT) == 1 : leftAtDefault(signal, inherited);
        if (ours) {
            struct sigaction action {};
            action.sa_handler = onFault;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
    }
}

}  // namespace

bool prepareProcess()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            if (open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY) != descriptor) {
                return false;
            }
            if (descriptor == STDOUT_FILENO) {
                noteStandardOutputClosed();
            }
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    tzset();
    notePermissionMask();
    startSignalCleanup();
    return true;
}

void endForClosedPipe(int status)
{
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(SIGPIPE);
    _exit(status);
}

void expandWildcardArguments()
{
    // The shell has done it.
}

}  // namespace morvatix
