#include "cli/messages.h"

#include "conversion/formats.h"

namespace morvatix {

namespace {

std::string named(const char* before, const std::string& name, Voice voice)
{
    std::string text = before;
    return text.append(quotedName(name, voice));
}

}  // namespace

namespace {

void appendEscaped(std::string& shown, unsigned char byte)
{
    switch (byte) {
    case '\n':
        shown += "\\n";
        return;
    case '\r':
        shown += "\\r";
        return;
    case '\t':
        shown += "\\t";
        return;
    default:
        shown += "\\x";
        shown.push_back("0123456789abcdef"[byte >> 4]);
        shown.push_back("0123456789abcdef"[byte & 0xF]);
    }
}

// The length of the UTF-8 character at `at` when it is a well-formed one that a
// terminal shows as text (not a C1 control); 0 otherwise.
std::size_t printableCharacterLength(const std::string& text, std::size_t at)
{
    const auto first = static_cast<unsigned char>(text[at]);
    const std::size_t length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
    if (length == 0 || first > 0xF4 || at + length > text.size()) {
        return 0;
    }
    std::uint32_t code = first & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = static_cast<unsigned char>(text[at + index]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (next & 0x3F);
    }
    const bool shortest = (length == 2 && code >= 0xA0) || (length == 3 && code >= 0x800) ||
                          (length == 4 && code >= 0x10000 && code <= 0x10FFFF);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return shortest && !surrogate ? length : 0;
}

}  // namespace

std::string escapedName(const std::string& name)
{
    std::string shown;
    shown.reserve(name.size());
    std::size_t at = 0;
    while (at < name.size()) {
        const auto byte = static_cast<unsigned char>(name[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            shown.push_back(name[at++]);
            continue;
        }
        const std::size_t length = byte >= 0x80 ? printableCharacterLength(name, at) : 0;
        if (length > 0) {
            shown.append(name, at, length);
            at += length;
        } else {
            appendEscaped(shown, byte);
            ++at;
        }
    }
    return shown;
}

std::string quotedName(const std::string& name, Voice voice)
{
    std::string text(1, '"');
    return text.append(voice == Voice::exporter ? escapedName(name) : name).append(1, '"');
}

std::string exportSummary(const RecordCounts& counts, const OutputFormat& format)
{
    const Carried& carried = format.carried;
    const std::uint64_t can = carried.canFrames ? counts.canFrames : 0;
    const std::uint64_t lin = carried.linFrames ? counts.linFrames : 0;
    const std::uint64_t overruns = carried.overruns ? counts.overruns : 0;
    // Records the format has no place for, and a record cut short at the end.
    const std::uint64_t skipped = (carried.canFrames ? 0 : counts.canFrames) + (carried.linFrames ? 0 : counts.linFrames) +
                                  (carried.inputRecords ? 0 : counts.inputRecords) +
                                  (carried.overruns ? 0 : counts.overruns) +
                                  (carried.unknownRecords ? 0 : counts.unknownRecords) + (counts.cutShort ? 1 : 0);
    return "Exported " + std::to_string(can) + " CAN and " + std::to_string(lin) + " LIN frames, " +
           std::to_string(overruns) + " overruns; skipped " + std::to_string(skipped) + " input records";
}

ResultText resultText(const ConversionResult& result, const std::string& inputPath, const std::string& outputPath,
                      const OutputFormat& format, Voice voice)
{
    const bool exporter = voice == Voice::exporter;
    switch (result.outcome) {
    case ConversionOutcome::converted:
        return {isReport(format) ? "Complete" : exportSummary(result.counts, format), ""};
    case ConversionOutcome::cannotOpen:
        return {named("Cannot open file ", inputPath, voice), ""};
    case ConversionOutcome::cannotRead:
        return {named("Cannot read file ", inputPath, voice), ""};
    case ConversionOutcome::malformed:
        // Unlike the converter, the exporter says why, so that a cut-short capture shows from a foreign file.
        return {named("Data error ", inputPath, voice),
                exporter && !isReport(format) ? describeContainerError(result.malformation) : ""};
    case ConversionOutcome::cannotCreate:
        return {named("Cannot create file ", outputPath, voice), exporter ? result.refusal : ""};
    case ConversionOutcome::cannotWrite:
        return {named("Cannot write file ", outputPath, voice), ""};
    case ConversionOutcome::noMemory:
        break;
    }
    return {"Memory allocation error", ""};
}

}  // namespace morvatix
