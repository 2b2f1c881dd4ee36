#include "cli/export_options.h"

#include "conversion/formats.h"

#include <gtest/gtest.h>

namespace morvatix::testing {
namespace {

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
    const char* const single[] = {"morvatix-export", "--relative", "--format", "pcapng", "a", "b.log"};
    const ExporterOptions one = readExporterOptions(6, single);
    ASSERT_EQ(one.action, ExporterAction::single);
    EXPECT_EQ(one.request.format, formatNamed("pcapng"));
    EXPECT_EQ(one.request.base, TimeBase::relative);
    EXPECT_EQ(one.capture, "a");
    EXPECT_EQ(one.output, "b.log");

    const char* const batch[] = {"morvatix-export", "a", "--to", "txt", "--jobs", "3", "-", "--", "--help"};
    const ExporterOptions many = readExporterOptions(9, batch);
    ASSERT_EQ(many.action, ExporterAction::batch);
    EXPECT_EQ(many.request.format, &reportFormat());
    EXPECT_EQ(many.jobs, 3u);
    EXPECT_EQ(many.captures, (std::vector<std::string>{"a", "-", "--help"}));
}

}  // namespace
}  // namespace morvatix::testing
