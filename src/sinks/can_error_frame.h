// The SocketCAN error frame that stands for an overrun (records the analyzer
// lost): a controller problem, receive buffer overflow. The bus-error class is
// set as well, because readers such as python-can take only that class for an
// error frame.
#pragma once

#include <cstdint>

namespace morvatix {

constexpr std::uint32_t kCanErrorFlag = 0x20000000;
constexpr std::uint32_t kOverrunErrorClasses = 0x04 | 0x80;  // controller problem, bus error
constexpr std::uint8_t kOverrunErrorData[8] = {0, 0x01, 0, 0, 0, 0, 0, 0};  // byte 1: receive overflow

}  // namespace morvatix
