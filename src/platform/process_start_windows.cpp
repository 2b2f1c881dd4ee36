#include "platform/process_start.h"

#include "platform/output_files.h"
#include "platform/temporary_registry.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <ctime>

namespace morvatix {

namespace {

// What an interrupted console program ends with, as the system's own handler would.
constexpr UINT kInterruptedStatus = 0xC000013A;

void deleteNoted(std::intptr_t, const char* path)
{
    // Opened with delete sharing: the file goes when its last handle closes, as the process ends.
    DeleteFileA(path);
}

// Runs on a thread of its own when the console is interrupted or closed:
// removes every temporary output, then ends the process with the status of an
// interrupted program (left to the system, some hosts would end it with 0).
BOOL WINAPI removeTemporariesOnInterruption(DWORD)
{
    // Kept until the end, so that no temporary file is made or put in place after this.
    const bool locked = temporaryLock().try_lock_for(kTemporaryLockPatience);
    (void)locked;
    removeEveryTemporary(deleteNoted);
    ExitProcess(kInterruptedStatus);
}

}  // namespace

bool prepareProcess()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (_get_osfhandle(descriptor) < 0) {
            const int opened = _open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
            if (opened < 0) {
                return false;
            }
            if (opened != descriptor) {
                _dup2(opened, descriptor);
                _close(opened);
            }
            if (descriptor == 1) {
                noteStandardOutputClosed();
            }
        }
    }
    _tzset();
    SetConsoleCtrlHandler(removeTemporariesOnInterruption, TRUE);
    return true;
}

void endForClosedPipe(int status)
{
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace morvatix
