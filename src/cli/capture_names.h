// A capture's name as typed or given, made into the name that is read.
#pragma once

#include <string>

namespace morvatix {

// Enclosing quotes removed, ".DT" added when the name has no extension. False
// when it is or would grow too long.
bool formCapturePath(std::string& path);

// The exporter's rule: as above, but a name without extension that names a
// file is read as given when the name with ".DT" does not exist.
bool formExportedCapturePath(std::string& path);

}  // namespace morvatix
