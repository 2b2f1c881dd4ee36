/*
 * The exporter's entry: runs it on standard output and standard error after
 * ignoreBrokenPipeSignal, turning an escaped memory failure into a message and the
 * conversion-failed status.
 */
#include "app/export_sequence.h"
#include "app/run_sequence.h"

#include "platform/platform.h"

#include <cstdio>
#include <new>

int main(int argc, char** argv)
{
    morvatix::ignoreBrokenPipeSignal();
    try {
        return morvatix::runExporter(argc, argv, stdout, stderr);
    } catch (const std::bad_alloc&) {
        std::fputs("Memory allocation error\n", stderr);
        return morvatix::kExitConversionFailed;
    }
}
