#include "cli/exit_status.h"
#include "cli/exporter_run.h"

#include "platform/process_start.h"

#include <cstdio>
#include <new>

#ifdef __MINGW32__
// cmd.exe hands "*.DT" over as it stands: the runtime expands it, as a shell would.
int _dowildcard = -1;
#endif

int main(int argc, char** argv)
{
    if (!morvatix::prepareProcess()) {
        return morvatix::kExitConversionFailed;  // with no console to say so
    }
    try {
        const int status = morvatix::runExporter(argc, argv, stdout, stderr);
        if (status == morvatix::kExitReaderGone) {
            morvatix::endForClosedPipe(status);
        }
        return status;
    } catch (const std::bad_alloc&) {
        std::fputs("Memory allocation error\n", stderr);
        return morvatix::kExitConversionFailed;
    }
}
