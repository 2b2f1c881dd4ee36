// The record loop on several cores. One thread reads the capture's slots in
// ranges of whole records (range_reading.h) and puts their bytes out in
// capture order; workers make each range into bytes with a sink of their own.
// A range's records depend on those before it only through the clock of the
// last timed record (which overruns take), noted when the range is read, and
// through the counts, which are added: the bytes are the one-thread loop's.
// A sink runs here only when its record calls write nothing that depends on
// the records before (`kInRanges`); its header and closing lines are written
// by the one sink of the output.
#pragma once

#include "capture/monitor_record.h"
#include "capture/record_walk.h"
#include "conversion/format.h"
#include "conversion/range_reading.h"
#include "conversion/record_feed.h"
#include "output/output.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace morvatix {

template <typename Sink>
constexpr bool writesInRanges()
{
    if constexpr (requires { Sink::kInRanges; }) {
        return Sink::kInRanges;
    } else {
        return false;
    }
}

// Feeds a range's records in order; false when the sink's output could take no more.
template <typename Sink>
bool feedRange(RecordFeed<Sink>& feed, const RecordRange& range)
{
    feed.lastClock = range.lastClock;
    bool written = true;
    const std::uint8_t* const slots = range.slots.get();
    for (std::uint32_t at = 0; at < range.slotCount && written;) {
        const std::uint8_t* const slot = slots + std::size_t{at} * kSlotSize;
        if (!isHeadSlot(SlotBytes(slot, kSlotSize))) {
            ++at;
            continue;
        }
        const unsigned taken = slotsOfRecord(MonitorRecord{std::span<const std::uint8_t>(slot, kSlotSize)});
        written = feed(MonitorRecord{std::span<const std::uint8_t>(slot, std::size_t{taken} * kSlotSize)});
        at += taken;
    }
    if (written && range.cutShort) {
        written = feed.cutShort(range.cutShortHead);
    }
    return written;
}

// Makes one range into bytes.
template <typename Sink>
void formatRange(const FeedRules& rules, const SinkContext& sinkContext, RecordRange& range)
{
    range.counts = RecordCounts{};
    Output output = rangeOutput(range.bytes);
    Sink sink(output, sinkContext);
    RecordFeed<Sink> feed{rules, sink, range.counts, range.lastClock};
    const bool written = feedRange(feed, range);
    range.length = bytesKept(output);
    range.failed = !written;
}

// Writes the records of `walk`'s capture through `workers` threads, ranges of
// `rangeSlots` slots each; the sink of `output` has begun and finishes after.
template <typename Sink>
WriteOutcome writeRanges(RecordWalk& walk, const FeedRules& rules, const SinkContext& sinkContext, Output& output,
                         RecordCounts& counts, unsigned workers, std::uint32_t rangeSlots)
{
    // Each range in flight is its slots and its bytes; one more than the workers waits to be formatted
    // while they work, and one is being written.
    const std::size_t ringSize = std::size_t{workers} + 2;
    std::vector<RecordRange> ring(ringSize);
    for (RecordRange& range : ring) {
        if (!makeRangeRoom(range, rangeSlots)) {
            return WriteOutcome::noMemory;
        }
    }
    RangeReading reading;
    if (!startRangeReading(reading, walk, rangeSlots, rules.timeline.firstClock)) {
        return WriteOutcome::readFailed;
    }

    std::mutex mutex;
    std::condition_variable queuedOne;     // a range to format, or the end
    std::condition_variable formattedOne;  // a range is formatted
    std::uint64_t queued = 0;  // ranges handed to the workers, in capture order
    std::uint64_t taken = 0;   // of those, the ones a worker took
    bool stopping = false;
    const auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            queuedOne.wait(lock, [&] { return stopping || taken < queued; });
            if (stopping) {
                return;
            }
            RecordRange& range = ring[static_cast<std::size_t>(taken % ringSize)];
            ++taken;
            lock.unlock();
            formatRange<Sink>(rules, sinkContext, range);
            lock.lock();
            range.formatted = true;
            formattedOne.notify_all();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (unsigned worker = 0; worker < workers; ++worker) {
        try {
            threads.emplace_back(work);
        } catch (const std::exception&) {  // no thread or no memory for one
            break;  // fewer workers; with none, this thread formats each range itself
        }
    }

    WriteOutcome outcome = WriteOutcome::written;
    std::uint64_t read = 0;     // ranges read
    std::uint64_t written = 0;  // ranges passed to the output
    for (;;) {
        // The range passed last may still be on its way to the file: its room is taken until the next is passed.
        const std::uint64_t held = written > 0 ? written - 1 : 0;
        while (reading.slotsUnread > 0 && read - held < ringSize) {
            RecordRange& range = ring[static_cast<std::size_t>(read % ringSize)];
            if (!readRange(reading, range)) {
                outcome = WriteOutcome::readFailed;
                break;
            }
            ++read;
            if (threads.empty()) {
                formatRange<Sink>(rules, sinkContext, range);
                range.formatted = true;
                break;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                range.formatted = false;
                ++queued;
            }
            queuedOne.notify_one();
        }
        if (outcome != WriteOutcome::written || written == read) {
            break;
        }
        RecordRange& range = ring[static_cast<std::size_t>(written % ringSize)];
        {
            std::unique_lock<std::mutex> lock(mutex);
            formattedOne.wait(lock, [&] { return range.formatted; });
        }
        addCounts(counts, range.counts);
        if (range.failed || !passBytes(output, range.bytes.data(), range.length)) {
            outcome = WriteOutcome::writeFailed;
            break;
        }
        ++written;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    queuedOne.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The bytes passed last lie in the ring, which goes with this call.
    if (!waitForOutput(output) && outcome == WriteOutcome::written) {
        outcome = WriteOutcome::writeFailed;
    }
    return outcome;
}

}  // namespace morvatix
