#include "app/converter_run.h"

#include "platform/platform.h"

#include <cstdio>
#include <new>

int main(int argc, char** argv)
{
    morvatix::ignoreWriteFailureSignals();
    try {
        return morvatix::runConverter(argc, argv, stdin, stdout, stderr);
    } catch (const std::bad_alloc&) {
        // Every large block is requested without exceptions; this catches the small ones.
        std::fputs("Memory allocation error\n", stderr);
        return morvatix::kExitConversionFailed;
    }
}
