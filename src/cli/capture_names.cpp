#include "cli/capture_names.h"

#include "platform/platform.h"

namespace morvatix {

bool formCapturePath(std::string& path)
{
    if (path.size() > kMaxPathLength) {
        return false;
    }
    removeEnclosingQuotes(path);
    return addExtension(path, ".DT");
}

}  // namespace morvatix
