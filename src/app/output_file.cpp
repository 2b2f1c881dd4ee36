/*
 * Decides whether an output would overwrite the capture by comparing file identities, with "-"
 * checked through standard output's identity.
 */
#include "app/output_file.h"

namespace morvatix {

std::string outputRefusal(const std::string& outputPath, const std::string& inputPath)
{
    const FileIdentity capture = fileIdentityOf(inputPath);
    if (isStandardOutput(outputPath)) {
        return isSameFile(standardOutputIdentity(), capture) ? "standard output is the capture itself" : "";
    }
    return isSameFile(fileIdentityOf(outputPath), capture) ? "it is the capture itself" : "";
}

}  // namespace morvatix
