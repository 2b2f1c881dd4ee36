/*
 * Entry point of the exporter: it expands wildcard arguments, prepares the process, runs the
 * exporter on standard output and error, and turns an allocation failure into status 2.
 */
#include "cli/exit_status.h"
#include "cli/exporter_run.h"

#include "platform/process_start.h"

#include <cstdio>
#include <new>

int main(int argc, char** argv)
{
    morvatix::expandWildcardArguments();
    if (!morvatix::prepareProcess()) {
        return morvatix::kExitConversionFailed;  // with no console to say so
    }
    try {
        const int status = morvatix::runExporter(argc, argv, stdout, stderr);
        // Status 141 goes to endForClosedPipe before it is returned.
        if (status == morvatix::kExitReaderGone) {
            morvatix::endForClosedPipe(status);
        }
        return status;
    } catch (const std::bad_alloc&) {
        std::fputs("Memory allocation error\n", stderr);
        return morvatix::kExitConversionFailed;
    }
}
