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

// Markdown tables of the CSVs' and the statistics' columns.
std::string recordColumnsTable();
std::string signalColumnsTable();
std::string statisticsColumnsTable();

// `document` with the part between "<!-- made: NAME -->" and "<!-- end: NAME -->"
// replaced by `made`; unchanged when it has no such part.
std::string withMadePart(const std::string& document, const std::string& name, const std::string& made);

}  // namespace morvatix
