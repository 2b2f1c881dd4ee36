// What the programs say about a conversion: the message of its result, in the
// converter's words, and for the exporter also the reason, what was salvaged
// and the counts.
#pragma once

#include "conversion/conversion.h"

#include <string>
#include <vector>

namespace morvatix {

// How a program speaks: the exporter shows control characters of names
// escaped, so that a name cannot break or fake a line, and says why.
enum class Voice { converter, exporter };

struct ResultText {
    std::vector<std::string> notes;  // before the message: what was salvaged
    std::string message;             // "Complete", "Cannot open file \"run1.DT\"", ...
    std::string reason;              // the exporter's "why", or empty
};

ResultText resultText(const ConversionResult& result, const std::string& inputPath, const std::string& outputPath,
                      const ConversionRequest& request, Voice voice);

// "Cannot create file "NAME"" and, for the exporter, why.
ResultText cannotCreateText(const std::string& outputPath, const std::string& reason, Voice voice);

// The notes, the message and the reason in one line, as a batch prints them:
// "note; message; Reason: reason".
std::string inOneLine(const ResultText& text);

// The day the file's time gave the records and how to change it, for the
// exporter's console; empty when --date gave it or the format needs no day.
std::string datedLine(const ConversionResult& result);

// 0 converted, 2 failed, 3 converted from a capture cut short.
int exitStatusOf(const ConversionResult& result);

// "Exported 243 CAN frames and 2 overruns; skipped 111 LIN frames, 46 input
// records, 0 records of unknown kind and 0 records cut short": every kind of
// record once, with the format's verb for those it carries; then, when a
// selection was given, how many records it left out.
std::string exportSummary(const RecordCounts& counts, const OutputFormat& format, bool selecting);

// A name as the exporter shows it: control characters as \n, \r, \t or \xNN,
// also the C1 controls of UTF-8 and bytes that are no UTF-8 at all; other
// UTF-8 characters as they are.
std::string escapedName(const std::string& name);

// "\"name\"", escaped for the exporter.
std::string quotedName(const std::string& name, Voice voice);

}  // namespace morvatix
