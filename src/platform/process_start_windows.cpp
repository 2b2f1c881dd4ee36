#include "platform/process_start.h"

#include "platform/temporary_registry.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <ctime>

namespace morvatix {

namespace {

// Runs on a thread of its own when the console is interrupted or closed:
// removes every temporary output, then lets the process end as it would have.
BOOL WINAPI removeTemporariesOnInterruption(DWORD)
{
    TemporaryRegistry& registry = temporaryRegistry();
    registry.lock.lock();  // kept until the end
    for (const std::string& path : registry.paths) {
        // Opened with delete sharing: the file goes when its last handle closes, as the process ends.
        DeleteFileA(path.c_str());
    }
    return FALSE;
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
        }
    }
    _tzset();
    SetConsoleCtrlHandler(removeTemporariesOnInterruption, TRUE);
    return true;
}

}  // namespace morvatix
