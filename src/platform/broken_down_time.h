// The C library's broken-down time and ours, both ways; shared by the POSIX
// and Windows clock functions.
#pragma once

#include "platform/platform.h"

#include <ctime>

namespace morvatix {

inline LocalTime localTimeOf(const std::tm& fields)
{
    LocalTime time;
    time.year = static_cast<std::uint16_t>(fields.tm_year + 1900);
    time.month = static_cast<std::uint16_t>(fields.tm_mon + 1);
    time.day = static_cast<std::uint16_t>(fields.tm_mday);
    time.hour = static_cast<std::uint16_t>(fields.tm_hour);
    time.minute = static_cast<std::uint16_t>(fields.tm_min);
    time.second = static_cast<std::uint16_t>(fields.tm_sec);
    return time;
}

// The daylight-saving flag is left for the library to find.
inline std::tm brokenDownTimeOf(const LocalTime& local)
{
    std::tm fields{};
    fields.tm_year = local.year - 1900;
    fields.tm_mon = local.month - 1;
    fields.tm_mday = local.day;
    fields.tm_hour = local.hour;
    fields.tm_min = local.minute;
    fields.tm_sec = local.second;
    fields.tm_isdst = -1;
    return fields;
}

}  // namespace morvatix
