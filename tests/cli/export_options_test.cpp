/*
 * Checks how the exporter reads its command line without running it. parseDate is tried on real
 * and impossible days. readExporterOptions gets an argument array with the program name first, as
 * main would pass it, and the test checks the action, format, time base, selection and names it
 * returns. Formats are compared by pointer against formatNamed or reportFormat, so the same name
 * must always give back the same format object.
 */
#include "cli/export_options.h"

#include "conversion/formats.h"

#include <gtest/gtest.h>

namespace morvatix::testing {
namespace {

// Leap years follow the Gregorian rule: 2000 is a leap year, 2100 is not. Years outside 1971 to
// 2999 are refused, so 1900-02-28 fails on range, not on the leap rule.
TEST(ExportOptions, DatesOfRealDaysOnly)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"2026-12-11", true},  {"2024-02-29", true},  {"2000-02-29", true},  {"1900-02-28", false},
        {"2100-02-29", false}, {"2026-02-29", false}, {"2026-04-31", false}, {"2026-13-01", false},
        {"2026-00-10", false}, {"2026-01-00", false}, {"1971-01-01", true},  {"1970-12-31", false},
        {"2999-12-31", true},  {"3000-01-01", false}, {"2026-1-11", false},  {"2026/12/11", false},
        {"2026-12-1x", false}, {"", false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text);
        const std::optional<LocalTime> date = parseDate(each.text);
        ASSERT_EQ(date.has_value(), each.valid);
        // A valid date, printed back zero-padded, must equal its text exactly, so parsing neither
        // normalizes nor shifts the day.
        if (date) {
            char text[32];
            std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{date->year}, unsigned{date->month},
                          unsigned{date->day});
            EXPECT_STREQ(text, each.text);
        }
    }
}

TEST(ExportOptions, FormatFlagBeatsTheSuffixAndBatchTakesEveryName)
{
    // Here "--format pcapng" must win over the ".log" suffix of the output name.
    const char* const single[] = {"morvatix-export", "--relative", "--format", "pcapng", "a", "b.log"};
    const ExporterOptions one = readExporterOptions(6, single);
    ASSERT_EQ(one.action, ExporterAction::single);
    EXPECT_EQ(one.request.format, formatNamed("pcapng"));
    EXPECT_EQ(one.request.base, TimeBase::relative);
    EXPECT_EQ(one.capture, "a");
    EXPECT_EQ(one.output, "b.log");

    // "-" is a capture name here, and after "--" even "--help" is taken as a capture rather than
    // an option.
    const char* const batch[] = {"morvatix-export", "a", "--to", "txt", "--jobs", "3", "-", "--", "--help"};
    const ExporterOptions many = readExporterOptions(9, batch);
    ASSERT_EQ(many.action, ExporterAction::batch);
    // "--to txt" gives the report format, which is compared by its address.
    EXPECT_EQ(many.request.format, &reportFormat());
    EXPECT_EQ(many.jobs, 3u);
    EXPECT_EQ(many.captures, (std::vector<std::string>{"a", "-", "--help"}));
}

// Values as people write them: identifiers with or without 0x in any case,
// port and format names in any case, each option also as --name=value.
TEST(ExportOptions, ValuesAsPeopleWriteThem)
{
    struct Case {
        std::vector<const char*> arguments;  // before the capture and output names
        const char* output;
        std::vector<IdentifierRange> identifiers;
        bool canPort;
        bool linPort;
        const char* format;
    };
    // The last case has no flags and relies only on the upper-case suffix ".LOG". Ranges may mix
    // bare and 0x-prefixed ends, as in "100-0x1fF".
    const Case cases[] = {
        {{"--ids", "0x7E8"}, "b.log", {{0x7E8, 0x7E8}}, true, true, "log"},
        {{"--ids=0X7e8,100-0x1fF"}, "b.log", {{0x7E8, 0x7E8}, {0x100, 0x1FF}}, true, true, "log"},
        {{"--ids", "1fffffff"}, "b.log", {{0x1FFFFFFF, 0x1FFFFFFF}}, true, true, "log"},
        {{"--ports", "CAN"}, "b.log", {}, true, false, "log"},
        {{"--ports=Lin,can"}, "b.log", {}, true, true, "log"},
        {{"--format", "PCAPNG"}, "-", {}, true, true, "pcapng"},
        {{"--format=Csv"}, "b.log", {}, true, true, "csv"},
        {{}, "B.LOG", {}, true, true, "log"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.arguments.empty() ? each.output : each.arguments[0]);
        std::vector<const char*> arguments = {"morvatix-export"};
        arguments.insert(arguments.end(), each.arguments.begin(), each.arguments.end());
        arguments.push_back("a");
        arguments.push_back(each.output);
        // The array has no trailing null as main's argv does, so the count alone bounds it.
        const ExporterOptions options = readExporterOptions(static_cast<int>(arguments.size()), arguments.data());
        ASSERT_EQ(options.action, ExporterAction::single) << options.problem;
        const std::vector<IdentifierRange>& ranges = options.request.selection.identifiers;
        ASSERT_EQ(ranges.size(), each.identifiers.size());
        for (std::size_t index = 0; index < ranges.size(); ++index) {
            EXPECT_EQ(ranges[index].first, each.identifiers[index].first);
            EXPECT_EQ(ranges[index].last, each.identifiers[index].last);
        }
        // Without --ports both ports stay selected; "CAN" alone clears the LIN port.
        EXPECT_EQ(options.request.selection.canPort, each.canPort);
        EXPECT_EQ(options.request.selection.linPort, each.linPort);
        EXPECT_EQ(options.request.format, formatNamed(each.format));
    }
    // Batch options also accept any case and the --name=value form.
    const char* const batch[] = {"morvatix-export", "--to", "ASC", "--jobs=2", "a", "b"};
    const ExporterOptions many = readExporterOptions(6, batch);
    ASSERT_EQ(many.action, ExporterAction::batch) << many.problem;
    EXPECT_EQ(many.request.format, formatNamed("asc"));
}

}  // namespace
}  // namespace morvatix::testing
