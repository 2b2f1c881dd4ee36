/*
 * Forms the capture name to read: too long a name is refused before quotes go, then ".DT" is added
 * when it has no extension.
 */
#include "cli/capture_names.h"

#include "platform/output_files.h"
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

bool formExportedCapturePath(std::string& path)
{
    std::string formed = path;
    if (!formCapturePath(formed)) {
        return false;
    }
    // The unquoted given name is tried only when the suffix changed the name and that formed name
    // does not exist.
    if (formed != path && !fileIdentityOf(formed).exists) {
        std::string given = path;
        removeEnclosingQuotes(given);
        if (fileIdentityOf(given).exists) {
            formed = given;
        }
    }
    path = formed;
    return true;
}

}  // namespace morvatix
