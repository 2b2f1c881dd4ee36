// The texts made from the option, format and exit-status tables: the
// exporter's --help, both manual pages and the docs' option reference. The
// committed copies in docs/ are compared with these by a test.
#pragma once

#include <string>

namespace morvatix {

extern const char kExporterSynopsis[];

std::string exporterHelp();

// roff for man(1).
std::string exporterManPage();
std::string converterManPage();

// Markdown: the options, the formats and the exit statuses.
std::string exporterReference();

}  // namespace morvatix
