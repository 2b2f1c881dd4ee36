#include "platform/process_start.h"

// Read by the MinGW runtime before main: linked in only with the function below, which the exporter calls.
int _dowildcard = -1;

namespace morvatix {

void expandWildcardArguments()
{
    // Nothing to do at run time: linking this file in is what asks for the expansion.
}

}  // namespace morvatix
