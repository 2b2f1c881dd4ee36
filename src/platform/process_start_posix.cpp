#include "platform/process_start.h"

#include "platform/output_files.h"
#include "platform/temporary_registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace morvatix {

namespace {

// The signals that end a process by default and that a user or a system sends to end it.
constexpr int kInterruptions[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};
constexpr std::size_t kCleanupStack = 64 * 1024;

sigset_t interruptions;

// Waits for an interrupting signal, removes every temporary output and ends
// the process by that signal, as it would have ended without us.
void* removeTemporariesOnInterruption(void*)
{
    int signal = 0;
    while (sigwait(&interruptions, &signal) != 0) {
    }
    TemporaryRegistry& registry = temporaryRegistry();
    registry.lock.lock();  // kept until the end
    for (const std::string& path : registry.paths) {
        unlink(path.c_str());
    }
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void startInterruptCleanup()
{
    sigemptyset(&interruptions);
    for (const int signal : kInterruptions) {
        // A signal ignored when we started (nohup, a background job), or with a handler of its own, stays so.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            sigaddset(&interruptions, signal);
        }
    }
    // Blocked here, before any other thread exists, so that every thread inherits it and only the
    // cleanup thread takes these signals.
    pthread_sigmask(SIG_BLOCK, &interruptions, nullptr);
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
        started = pthread_attr_setstacksize(&attributes, kCleanupStack) == 0 &&
                  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                  pthread_create(&thread, &attributes, removeTemporariesOnInterruption, nullptr) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        // Without the thread the signals end the process as before; a temporary file may stay behind.
        pthread_sigmask(SIG_UNBLOCK, &interruptions, nullptr);
    }
}

}  // namespace

bool prepareProcess()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF &&
            open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY) != descriptor) {
            return false;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    tzset();
    notePermissionMask();
    startInterruptCleanup();
    return true;
}

}  // namespace morvatix
