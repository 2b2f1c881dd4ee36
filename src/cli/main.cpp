#include "cli/converter_run.h"
#include "cli/exit_status.h"

#include "platform/process_start.h"

#include <cstdio>
#include <new>

int main(int argc, char** argv)
{
    if (!morvatix::prepareProcess()) {
        return morvatix::kExitConversionFailed;  // with no console to say so
    }
    try {
        return morvatix::runConverter(argc, argv, stdin, stdout, stderr);
    } catch (const std::bad_alloc&) {
        // Every large block is requested without exceptions; this catches the small ones.
        std::fputs("Memory allocation error\n", stderr);
        return morvatix::kExitConversionFailed;
    }
}
