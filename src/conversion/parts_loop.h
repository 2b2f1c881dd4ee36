// The record loop on several cores for sinks that count rather than write as
// they go (`kInParts`: the statistics, the overview page). One thread reads the
// capture in ranges of whole records (range_reading.h); every part walks every
// range in capture order, so each sees every record's clock, and counts the
// frames of its own share of the identifiers. An identifier's frames thus stay
// in one part, in order, and the parts add up to what one thread counts. The
// extended identifiers past those that get rows count together in capture
// order: the reading thread finds which they are (PartsShared), and their
// frames are the first part's.
#pragma once

#include "capture/record_walk.h"
#include "conversion/format.h"
#include "conversion/range_loop.h"
#include "conversion/range_reading.h"
#include "conversion/record_feed.h"
#include "output/output.h"
#include "sinks/statistics_sink.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace morvatix {

template <typename Sink>
constexpr bool countsInParts()
{
    if constexpr (requires { Sink::kInParts; }) {
        return Sink::kInParts;
    } else {
        return false;
    }
}

// Extended identifiers the parts may meet before the rows are noted: a vehicle's buses have some hundreds;
// a capture with many is counted again early, with the rows noted (each new one costs the parts memory).
constexpr std::size_t kExtendedMetUnnoted = 1024;
static_assert(kExtendedMetUnnoted <= kMostExtendedIdentifiers);

// Ranges read ahead of the slowest part: parts that run a little apart need not wait for each other.
constexpr std::size_t kPartsRing = 4;

// Notes the extended identifiers of the frames kept, in capture order, as the statistics give them rows,
// until one comes that gets none: from then on the rows are known.
struct ExtendedRowsScan {
    static constexpr Carried kCarried{.canFrames = true};
    static constexpr TimeRule kTimeRule = TimeRule::recorded;

    IdentifierTable& rows;
    bool& known;

    bool canFrame(const CanFrame& frame, std::uint64_t)
    {
        known = known || (isExtended(frame) && !noteIdentifier(rows, frameIdentifier(frame), kMostExtendedIdentifiers));
        return true;
    }
};

template <typename Sink>
struct CountingPart {
    SinkContext context;
    std::string bytes;  // a part writes nothing; its sink still has an output
    Output output;
    Sink sink;
    RecordCounts counts;
    std::uint64_t done = 0;  // ranges counted
    bool written = true;
    std::exception_ptr failure;  // what a count threw (no memory): thrown again on the calling thread

    CountingPart(const SinkContext& shared, unsigned part, unsigned parts, PartsShared& together)
        : context(shared), output(rangeOutput(bytes)), sink(output, withPart(context, part, parts, together))
    {
    }

    static const SinkContext& withPart(SinkContext& context, unsigned part, unsigned parts, PartsShared& together)
    {
        context.part = part;
        context.parts = parts;
        context.shared = &together;
        return context;
    }
};

// One count in parts (see countInParts); `tooMany` when the parts met more extended identifiers than
// kExtendedMetUnnoted while the rows were not noted.
template <typename Sink>
std::optional<WriteOutcome> countInPartsOnce(RecordWalk& walk, const FeedRules& rules, const SinkContext& sinkContext,
                                             Sink& sink, RecordCounts& counts, unsigned parts,
                                             std::uint32_t rangeSlots, bool noteRows, bool& tooMany)
{
    std::vector<RecordRange> ring(kPartsRing);
    for (RecordRange& range : ring) {
        if (!makeRangeRoom(range, rangeSlots)) {
            return std::nullopt;
        }
    }
    PartsShared together;
    together.rowsNoted = noteRows;
    together.mostMet = kExtendedMetUnnoted;
    IdentifierTable extendedRows;
    together.extendedRows = &extendedRows;
    bool rowsKnown = false;
    RecordCounts scanCounts;  // the parts count the records
    ExtendedRowsScan scan{extendedRows, rowsKnown};
    RecordFeed<ExtendedRowsScan> scanFeed{rules, scan, scanCounts, rules.timeline.firstClock};
    std::vector<std::unique_ptr<CountingPart<Sink>>> counting;
    for (unsigned part = 0; part < parts; ++part) {
        counting.push_back(std::make_unique<CountingPart<Sink>>(sinkContext, part, parts, together));
        if (!counting.back()->sink.begin()) {
            return WriteOutcome::writeFailed;
        }
    }

    std::mutex mutex;
    std::condition_variable readOne;     // a range to count, or the end
    std::condition_variable countedOne;  // a part counted a range
    std::uint64_t read = 0;              // ranges read
    bool readingDone = false;
    bool stopping = false;
    const auto work = [&](CountingPart<Sink>& part) {
        RecordFeed<Sink> feed{rules, part.sink, part.counts, rules.timeline.firstClock};
        for (std::uint64_t next = 0;; ++next) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                readOne.wait(lock, [&] { return stopping || next < read || readingDone; });
                if (stopping || next >= read) {
                    return;
                }
            }
            bool written = false;
            std::exception_ptr failure;
            try {
                written = feedRange(feed, ring[static_cast<std::size_t>(next % kPartsRing)]);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                part.done = next + 1;
                part.written = written;
                part.failure = failure;
                stopping = stopping || !written || together.tooManyExtended.load(std::memory_order_relaxed);
            }
            countedOne.notify_all();
            readOne.notify_all();  // parts waiting for a range stop too when this one stopped
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts);
    for (auto& part : counting) {
        try {
            threads.emplace_back(work, std::ref(*part));
        } catch (const std::exception&) {  // no thread or no memory for one
            break;
        }
    }

    RangeReading reading;
    reading.source = walk.source;
    reading.rangeSlots = rangeSlots;
    reading.slotsUnread = walk.slotArray.slotCount;
    reading.lastClock = rules.timeline.firstClock;
    bool readFailed = threads.size() == parts && !seekSource(*walk.source, walk.slotArray.firstSlotOffset);
    std::exception_ptr readingFailure;  // the parts are stopped and joined before it is thrown again
    const auto fewestDone = [&] {
        std::uint64_t fewest = read;
        for (const auto& part : counting) {
            fewest = std::min(fewest, part->done);
        }
        return fewest;
    };
    try {
        // Every part counts every range: with a part short of its thread, the count is one thread's.
        while (threads.size() == parts && !readFailed && reading.slotsUnread > 0) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                countedOne.wait(lock, [&] { return stopping || read - fewestDone() < kPartsRing; });
                if (stopping) {
                    break;
                }
            }
            RecordRange& range = ring[static_cast<std::size_t>(read % kPartsRing)];
            if (!readRange(reading, range)) {
                readFailed = true;
                break;
            }
            // Before the parts see the range: a part that finds the rows unknown knows its frames have rows.
            if (noteRows && !rowsKnown) {
                feedRange(scanFeed, range);
                together.extendedRowsKnown.store(rowsKnown, std::memory_order_release);
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++read;
            }
            readOne.notify_all();
        }
    } catch (...) {
        readingFailure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        readingDone = true;
        stopping = stopping || readFailed || threads.size() < parts || readingFailure != nullptr;
    }
    readOne.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (readingFailure != nullptr) {
        std::rethrow_exception(readingFailure);
    }
    for (const auto& part : counting) {
        if (part->failure != nullptr) {
            std::rethrow_exception(part->failure);
        }
    }
    if (readFailed) {
        return WriteOutcome::readFailed;
    }
    tooMany = together.tooManyExtended.load(std::memory_order_relaxed);
    if (threads.size() < parts || tooMany) {
        rewindRecordWalk(walk);
        return std::nullopt;
    }
    for (const auto& part : counting) {
        if (!part->written) {
            return WriteOutcome::writeFailed;
        }
    }
    counts = counting.front()->counts;  // every part walked every record
    for (const auto& part : counting) {
        sink.absorb(part->sink);
    }
    return WriteOutcome::written;
}

// Counts the records of `walk`'s capture in `parts` parts into `sink`, which has begun and finishes after:
// first without noting the rows of extended identifiers, again with them when the parts met many. No
// outcome when the capture is to be counted on one thread instead: no room or thread for the parts (the
// walk then stands at the first record again).
template <typename Sink>
std::optional<WriteOutcome> countInParts(RecordWalk& walk, const FeedRules& rules, const SinkContext& sinkContext,
                                         Sink& sink, RecordCounts& counts, unsigned parts, std::uint32_t rangeSlots)
{
    bool tooMany = false;
    const std::optional<WriteOutcome> outcome =
        countInPartsOnce(walk, rules, sinkContext, sink, counts, parts, rangeSlots, false, tooMany);
    if (!tooMany) {
        return outcome;
    }
    return countInPartsOnce(walk, rules, sinkContext, sink, counts, parts, rangeSlots, true, tooMany);
}

}  // namespace morvatix
