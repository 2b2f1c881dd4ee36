/*
 * Turns the result of a conversion into the text the programs print, and into its exit status.
 * Names are quoted and, in the exporter's voice, escaped byte by byte against control characters
 * and malformed UTF-8. resultText picks a message for each outcome and adds notes for salvaged or
 * oddly dated captures; runExporter prints these lines one by one, and inOneLine joins them for a
 * batch. In the converter's voice the reason stays empty for every outcome but undated.
 * exportSummary and datedLine build the longer lines from the record counts and the clock.
 */
#include "cli/messages.h"

#include "cli/exit_status.h"
#include "conversion/day_clock.h"
#include "conversion/formats.h"
#include "conversion/plain_text.h"
#include "platform/output_files.h"

#include <cstdint>
#include <cstdio>

namespace morvatix {

namespace {

// "Cannot open file " followed by the quoted, and for the exporter escaped, name.
std::string named(const char* before, const std::string& name, Voice voice)
{
    std::string text = before;
    return text.append(quotedName(name, voice));
}

}  // namespace

namespace {

// Only \n, \r and \t get letter escapes; every other byte becomes \x and two lowercase hex digits,
// high nibble first, so 0x1B shows as \x1b.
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
    // F0 to F4 lead four bytes, E0 to EF three and C2 to DF two. Continuation bytes and C0 or C1,
    // which can only start overlong forms, give 0. F5 to FF get 3 here, and the next check refuses
    // them.
    const std::size_t length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
    if (length == 0 || first > 0xF4 || at + length > text.size()) {
        return 0;
    }
    // 0x7F >> length keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    std::uint32_t code = first & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = static_cast<unsigned char>(text[at + index]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (next & 0x3F);
    }
    // Each length has a lowest code, which refuses overlong forms. For two bytes the bound is
    // 0xA0, not 0x80, so the C1 controls are refused as well: C2 85 decodes to 0x85 and is shown
    // as \xc2\x85. Four bytes stop at U+10FFFF.
    const bool shortest = (length == 2 && code >= 0xA0) || (length == 3 && code >= 0x800) ||
                          (length == 4 && code >= 0x10000 && code <= 0x10FFFF);
    // ED A0 80 to ED BF BF decode to surrogates, which are not characters, so they are escaped.
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return shortest && !surrogate ? length : 0;
}

}  // namespace

// Printable ASCII is copied and DEL or anything below a space is escaped. A byte from 0x80 up is
// copied together with its character when it starts a printable one; otherwise only that byte is
// escaped, so the following byte gets its own chance. For example "a", 0x80, "b" shows as a\x80b.
std::string escapedName(const std::string& name)
{
    std::string shown;
    // The result is never shorter than the name, since each byte gives itself or an escape.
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
    // The converter's voice quotes the name byte for byte.
    return text.append(voice == Voice::exporter ? escapedName(name) : name).append(1, '"');
}

namespace {

// "1 CAN frame", "2 CAN frames".
std::string counted(std::uint64_t count, const char* singular, const char* plural)
{
    // Only a count of exactly 1 takes the singular, so zero reads "0 overruns".
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// "a", "a and b", "a, b and c"; "nothing" for none.
std::string listed(const std::vector<std::string>& items)
{
    return items.empty() ? "nothing" : joinedList(items);
}

// Our words for the failure, else the system's, when it gave a code.
std::string systemReason(const ConversionResult& result)
{
    // Our own refusal text wins over the system's. Empty when there is neither a refusal nor a
    // nonzero error code.
    if (!result.refusal.empty()) {
        return result.refusal;
    }
    return result.systemError != 0 ? systemErrorText(result.systemError) : "";
}

// The whole records a capture held, selected or not.
std::uint64_t wholeRecords(const RecordCounts& counts)
{
    // Records left out by a selection count too, since they were whole. The cut-short record is
    // not counted because it is not whole.
    return counts.canFrames + counts.linFrames + counts.inputRecords + counts.overruns + counts.unknownRecords +
           counts.notSelected;
}

// "1970-01-01 00:00:05 UTC": a moment in seconds since 1970, whatever the clock functions can say.
std::string universalTime(std::int64_t seconds)
{
    // C++ division truncates toward zero, so negative moments subtract 86399 first to round the
    // day down. For example -1 gives day -1 and second 86399, which is 1969-12-31 23:59:59 UTC.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86'399) / 86'400;
    const std::int64_t second = seconds - days * 86'400;
    const CivilDate date = dateOfDays(days);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld UTC", static_cast<long long>(date.year),
                  date.month, date.day, static_cast<long long>(second / 3600), static_cast<long long>(second / 60 % 60),
                  static_cast<long long>(second % 60));
    return text;
}

std::string dateText(const LocalTime& day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{day.year}, unsigned{day.month}, unsigned{day.day});
    return text;
}

// Hours are not wrapped at 24: 90000 seconds gives 25:00:00.
std::string clockText(std::uint64_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    return text;
}

}  // namespace

ResultText cannotCreateText(const std::string& outputPath, const std::string& reason, Voice voice)
{
    ResultText text;
    text.message = named("Cannot create file ", outputPath, voice);
    text.reason = voice == Voice::exporter ? reason : "";
    return text;
}

// Each note is followed by "; ": a salvage note and "Complete" give "Salvaged ...; Complete".
std::string inOneLine(const ResultText& text)
{
    std::string line;
    for (const std::string& note : text.notes) {
        line += note + "; ";
    }
    return line + (text.reason.empty() ? text.message : text.message + "; Reason: " + text.reason);
}

std::string datedLine(const ConversionResult& result)
{
    // A run without any timed record gets its own note from resultText instead of this line.
    if (result.outcome != ConversionOutcome::converted || !result.dayFromFileTime || result.noTimedRecord) {
        return "";
    }
    const LocalTime written = localTimeAt(result.fileTime);
    // lastClock is divided by 1'000'000 to the whole seconds clockText takes, and the remainder is
    // dropped. The file's time is shown as the local clock of its day.
    return "Dated " + dateText(*result.dayFromFileTime) + ", the latest day on which the last record's clock " +
           clockText(result.lastClock / 1'000'000) + " is not after the file's time " + dateText(written) + " " +
           clockText((written.hour * 60u + written.minute) * 60u + written.second) +
           "; give --date YYYY-MM-DD for another day";
}

namespace {

// "Decoded 120 signals from 40 frames; not decoded: ...; skipped ...".
std::string signalsSummary(const RecordCounts& counts)
{
    const SignalTally& tally = counts.signals;
    // Every count is listed, zeros included, so neither list can come out as "nothing".
    return "Decoded " + counted(tally.signals, "signal", "signals") + " from " +
           counted(tally.frames, "frame", "frames") + "; not decoded: " +
           listed({counted(tally.unknownFrames, "frame of an identifier no description has",
                           "frames of identifiers no description has"),
                   counted(tally.linWithFindings, "LIN frame with findings", "LIN frames with findings"),
                   counted(tally.remoteFrames, "remote frame", "remote frames"),
                   counted(tally.beyondFrame, "signal beyond its frame's bytes", "signals beyond their frame's bytes")}) +
           "; skipped " +
           listed({counted(counts.overruns, "overrun", "overruns"),
                   counted(counts.inputRecords, "input record", "input records"),
                   counted(counts.unknownRecords, "record of unknown kind", "records of unknown kind"),
                   counted(counts.cutShort ? 1 : 0, "record cut short", "records cut short")});
}

}  // namespace

std::string exportSummary(const RecordCounts& counts, const OutputFormat& format, bool selecting)
{
    // Decoding replaces the per-kind summary whatever the format.
    if (counts.signals.decoding) {
        const std::string summary = signalsSummary(counts);
        return selecting ? summary + "; " + counted(counts.notSelected, "record", "records") + " not selected" : summary;
    }
    const Carried& carried = format.carried;
    // Each kind of record goes to exactly one list, chosen by whether the format carries it, in
    // the fixed order of the array.
    struct Kind {
        bool carried;
        std::string text;
    };
    const Kind kinds[] = {
        {carried.canFrames, counted(counts.canFrames, "CAN frame", "CAN frames")},
        {carried.linFrames, counted(counts.linFrames, "LIN frame", "LIN frames")},
        {carried.overruns, counted(counts.overruns, "overrun", "overruns")},
        {carried.inputRecords, counted(counts.inputRecords, "input record", "input records")},
        {carried.unknownRecords, counted(counts.unknownRecords, "record of unknown kind", "records of unknown kind")},
        {carried.cutShortRecords, counted(counts.cutShort ? 1 : 0, "record cut short", "records cut short")},
    };
    std::vector<std::string> written;
    std::vector<std::string> skipped;
    for (const Kind& kind : kinds) {
        (kind.carried ? written : skipped).push_back(kind.text);
    }
    // A format carrying none of the kinds gives "<verb> nothing; skipped ..." with all six counts.
    std::string summary = std::string(format.verb) + " " + listed(written) + "; skipped " + listed(skipped);
    if (selecting) {
        summary += "; " + counted(counts.notSelected, "record", "records") + " not selected";
    }
    return summary;
}

// The checks are ordered: a gone reader comes before undated, then every other failure, then
// converted with or without salvage.
int exitStatusOf(const ConversionResult& result)
{
    if (result.outcome == ConversionOutcome::readerGone) {
        return kExitReaderGone;
    }
    if (result.outcome == ConversionOutcome::undated) {
        return kExitInputError;  // refused as a request the exporter cannot carry out without --date
    }
    if (result.outcome != ConversionOutcome::converted) {
        return kExitConversionFailed;
    }
    return result.salvaged ? kExitSalvaged : kExitSuccess;
}

ResultText resultText(const ConversionResult& result, const std::string& inputPath, const std::string& outputPath,
                      const ConversionRequest& request, Voice voice)
{
    // When the result names no failed output of its own, the run's output path is named.
    const std::string& failedOutput = result.failedOutput.empty() ? outputPath : result.failedOutput;
    const bool exporter = voice == Voice::exporter;
    // request.format must point at a format for every outcome, failures included, because it is
    // dereferenced here.
    const OutputFormat& format = *request.format;
    ResultText text;
    switch (result.outcome) {
    case ConversionOutcome::converted:
        if (result.salvaged) {
            text.notes.push_back(named("Salvaged ", inputPath, voice) + ": " +
                                 describeContainerError(result.malformation) + "; kept " +
                                 counted(wholeRecords(result.counts), "whole record", "whole records"));
        }
        // A decoding run that matched no identifier still converts and reports success, with this
        // note added.
        if (result.counts.signals.decoding && result.counts.signals.frames == 0) {
            text.notes.push_back(named("No frame of ", inputPath, voice) + " has an identifier the descriptions have");
        }
        if (result.noTimedRecord) {
            text.notes.push_back(named("No timed record in ", inputPath, voice) +
                                 ": the day is that of the file time, and the records are put at its midnight");
        }
        // A report format says only "Complete"; other formats say what was written and skipped.
        text.message = isReport(format) ? "Complete" : exportSummary(result.counts, format, selects(request.selection));
        return text;
    case ConversionOutcome::cannotOpen:
        text.message = named("Cannot open file ", inputPath, voice);
        if (exporter) {
            // "night.DT" typed for "night.dt" fails only where names keep their case.
            const std::string similar = nameDifferingInCase(inputPath);
            text.reason = systemReason(result) + (similar.empty() ? "" : "; did you mean " + quotedName(similar, voice) + "?");
        }
        return text;
    case ConversionOutcome::cannotRead:
        text.message = named("Cannot read file ", inputPath, voice);
        text.reason = exporter ? systemReason(result) : "";
        return text;
    case ConversionOutcome::malformed:
        // Unlike the converter, the exporter says why, so that a cut-short capture shows from a foreign file.
        text.message = named("Data error ", inputPath, voice);
        text.reason = exporter ? describeContainerError(result.malformation) : "";
        return text;
    case ConversionOutcome::cannotCreate:
        return cannotCreateText(failedOutput, systemReason(result), voice);
    case ConversionOutcome::cannotWrite:
    case ConversionOutcome::readerGone:
        text.message = named("Cannot write file ", failedOutput, voice);
        text.reason = exporter ? systemReason(result) : "";
        return text;
    case ConversionOutcome::undated:
        text.message = named("Cannot tell the day from the file time of ", inputPath, voice);
        // This reason is given in both voices. It suggests --relative only when the request does
        // not already use it.
        text.reason = "it is " + universalTime(result.fileTime) + ", which gives no day from 1971 to 2999; give --date" +
                      (request.base == TimeBase::relative ? "" : " or --relative");
        return text;
    case ConversionOutcome::noMemory:
        break;
    }
    // noMemory breaks out of the switch to here.
    text.message = "Memory allocation error";
    text.reason = exporter ? systemReason(result) : "";
    return text;
}

}  // namespace morvatix
