// A realistic capture of any size for the benchmarks: mostly classic CAN
// frames, some CAN FD frames with continuation slots, LIN frames, input
// records and a few overruns, in time order.
#pragma once

#include "capture_writer.h"

#include <cstddef>

namespace morvatix::testing {

Bytes benchCaptureSlots(std::size_t records);
Bytes benchCaptureBytes(std::size_t records);

// A vehicle's bus instead of random traffic: 250 CAN identifiers (a fifth of
// them extended, a tenth CAN FD) and 16 LIN ones, each sent every 20 to 1000 ms
// with up to ±0.5 ms of jitter and its own length, and a frame in a thousand
// lost; what the statistics meet on real captures.
Bytes cyclicCaptureBytes(std::size_t records);

}  // namespace morvatix::testing
