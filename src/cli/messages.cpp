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

std::string escapedName(const std::string& name)
{
    std::string shown;
    shown.reserve(name.size());
    for (const char character : name) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 && byte != 0x7F) {
            shown.push_back(character);
        } else if (character == '\n') {
            shown += "\\n";
        } else if (character == '\r') {
            shown += "\\r";
        } else if (character == '\t') {
            shown += "\\t";
        } else {
            shown += "\\x";
            shown.push_back("0123456789abcdef"[byte >> 4]);
            shown.push_back("0123456789abcdef"[byte & 0xF]);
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
