// The record loop on several cores for sinks that count rather than write as
// they go (`kInParts`: the statistics, the overview page). One thread reads the
// capture in ranges of whole records (range_reading.h), walks each range once
// (selection, counts, each port's span) and hands every frame to the part that
// counts its identifier; the parts, one per core, count what they are handed,
// range by range in capture order. An identifier's frames thus stay in one
// part, in order, and the parts add up to what one thread counts. Which
// extended identifiers get rows of their own hangs on the order of the whole
// capture: the reading thread notes them as they come. The frames of the
// others count together in one row: each in the part of its identifier, and
// their clocks, for the row's periods, in turn in the first part.
#pragma once

#include "capture/record_walk.h"
#include "conversion/format.h"
#include "conversion/range_loop.h"
#include "conversion/range_reading.h"
#include "conversion/record_feed.h"
#include "conversion/timeline.h"
#include "output/output.h"
#include "sinks/statistics_sink.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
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

// Ranges read and sorted ahead of the slowest part: parts that run a little apart need not wait.
constexpr std::size_t kPartsRing = 4;

// The part that counts an identifier's frames: a fixed mix of the identifier, which spreads a bus's busy
// and quiet identifiers alike. `lin` and `extended` keep identifiers of different kinds apart; LIN frames
// without an identifier count as LIN identifier 64.
inline unsigned partOfIdentifier(std::uint32_t identifier, bool extended, bool lin, unsigned parts)
{
    const std::uint64_t key = identifier | (extended ? 1u << 29 : 0u) | (lin ? 1u << 30 : 0u);
    return static_cast<unsigned>((((key + 1) * 0x9E3779B97F4A7C15u) >> 32) * parts >> 32);
}

// A record a part counts: where its head slot stands in the range, and what it is. A frame's time is its
// record's clock on the timeline, found again from the record: kept small, the records of a range stay in
// cache between the thread that sorts them and the part. An overrun has no record of its own; its `slot` is
// its place among its list's overrun times.
struct PartRecord {
    enum Kind : std::uint32_t { canFrame, furtherCanFrame, furtherClock, linFrame, overrun };
    std::uint32_t slot;
    Kind kind;
};

// A part's records of a range, in room made once for the most a range can hand one part: every record,
// and a further identifier's frame twice (its frame and its clock).
struct PartList {
    std::unique_ptr<PartRecord[]> records;
    std::uint32_t count = 0;
    std::vector<std::uint64_t> overrunTimes;  // each takes the time of the timed record before it

    std::span<const PartRecord> held() const { return {records.get(), count}; }
};

inline std::size_t mostPartRecords(std::uint32_t rangeSlots)
{
    return 2 * (std::size_t{rangeSlots} + kMaxSlotsOfRecord);
}

// What the reading thread makes of a range: a list of records for each part.
using PartLists = std::vector<PartList>;

// The reading thread's walk of a range (through the record feed, which selects and counts): each frame to
// its part's list, overruns and the further identifiers' clocks to the first part's; each port's first and
// last clock; and the extended identifiers that get rows, in capture order, until no more do.
struct PartsSorting {
    static constexpr Carried kCarried{.canFrames = true, .linFrames = true, .overruns = true};
    static constexpr TimeRule kTimeRule = TimeRule::recorded;

    unsigned parts = 1;
    const std::uint8_t* slots = nullptr;  // of the range walked
    PartLists* lists = nullptr;           // its lists
    IdentifierTable extendedRows;
    PortSpan can;
    PortSpan lin;

    void add(unsigned part, std::uint32_t slot, PartRecord::Kind kind)
    {
        // Field by field into its place: a record built aside and copied in stalls on the copy.
        PartList& list = (*lists)[part];
        PartRecord& added = list.records[list.count++];
        added.slot = slot;
        added.kind = kind;
    }

    void add(unsigned part, MonitorRecord record, PartRecord::Kind kind)
    {
        add(part, static_cast<std::uint32_t>((record.slots.data() - slots) / kSlotSize), kind);
    }

    static void seen(PortSpan& span, MonitorRecord record)
    {
        const std::uint64_t clock = clockMicroseconds(record);
        if (!span.seen) {
            span.seen = true;
            span.first = clock;
        }
        span.last = clock;
    }

    bool canFrame(const CanFrame& frame, std::uint64_t)
    {
        const std::uint32_t identifier = frameIdentifier(frame);
        const bool extended = isExtended(frame);
        const unsigned part = partOfIdentifier(identifier, extended, false, parts);
        if (extended && !noteIdentifier(extendedRows, identifier, kMostExtendedIdentifiers)) {
            // Counted like the others but for the row's periods, which take every further clock in turn.
            add(part, frame.record, PartRecord::furtherCanFrame);
            add(0, frame.record, PartRecord::furtherClock);
        } else {
            add(part, frame.record, PartRecord::canFrame);
        }
        seen(can, frame.record);
        return true;
    }

    bool linFrame(const LinFrame& frame, std::uint64_t)
    {
        const std::uint32_t identifier = frame.findings.idPresent ? frame.identifier : 64u;
        add(partOfIdentifier(identifier, false, true, parts), frame.record, PartRecord::linFrame);
        seen(lin, frame.record);
        return true;
    }

    bool overrun(std::uint64_t time)
    {
        std::vector<std::uint64_t>& times = (*lists)[0].overrunTimes;
        times.push_back(time);
        add(0, static_cast<std::uint32_t>(times.size() - 1), PartRecord::overrun);
        return true;
    }

    bool inputRecord(MonitorRecord, std::uint64_t) { return true; }
    bool unknownRecord(MonitorRecord) { return true; }
    bool cutShortRecord(MonitorRecord, std::uint64_t) { return true; }
};

// Hands a part's records of a range to its sink; false when the sink's output could take no more.
template <typename Sink>
bool countPartRecords(Sink& sink, const RecordRange& range, const PartList& list, const FeedRules& rules)
{
    const std::span<const PartRecord> records = list.held();
    const auto recordOf = [&](const PartRecord& each) {
        const std::uint8_t* const head = range.slots.get() + std::size_t{each.slot} * kSlotSize;
        const MonitorRecord first{std::span<const std::uint8_t>(head, kSlotSize)};
        return MonitorRecord{std::span<const std::uint8_t>(head, std::size_t{slotsOfRecord(first)} * kSlotSize)};
    };
    const auto timeOf = [&](MonitorRecord record) { return placedTime(rules.timeline, clockMicroseconds(record)); };
    bool written = true;
    for (const PartRecord& each : records) {
        switch (each.kind) {
        case PartRecord::canFrame: {
            const MonitorRecord record = recordOf(each);
            written = sink.canFrame(decodeCanFrame(record), timeOf(record));
            break;
        }
        case PartRecord::furtherCanFrame: {
            const MonitorRecord record = recordOf(each);
            written = sink.furtherCanFrame(decodeCanFrame(record), timeOf(record));
            break;
        }
        case PartRecord::furtherClock:
            written = sink.furtherClock(clockMicroseconds(recordOf(each)));
            break;
        case PartRecord::linFrame: {
            const MonitorRecord record = recordOf(each);
            written = sink.linFrame(decodeLinFrame(record, rules.lengths), timeOf(record));
            break;
        }
        case PartRecord::overrun:
            written = sink.overrun(list.overrunTimes[each.slot]);
            break;
        }
        if (!written) {
            return false;
        }
    }
    return true;
}

template <typename Sink>
struct CountingPart {
    std::string bytes;  // a part writes nothing; its sink still has an output
    Output output;
    Sink sink;
    std::uint64_t done = 0;  // ranges counted
    bool written = true;

    explicit CountingPart(const SinkContext& context) : output(rangeOutput(bytes)), sink(output, context) {}
};

// Counts the records of `walk`'s capture in `parts` parts into `sink`, which has begun and finishes after.
// Each part has a thread (the calling thread is the first's), and reading and sorting the ranges, one at a
// time, falls to whichever part is ahead: reading takes about as long as a part's counting, so a thread of
// its own would leave a core short while it waits on the others. No outcome when the capture is to be
// counted on one thread instead: no room, thread or memory for the parts (the walk then stands at the first
// record again).
template <typename Sink>
std::optional<WriteOutcome> countInParts(RecordWalk& walk, const FeedRules& rules, const SinkContext& sinkContext,
                                         Sink& sink, RecordCounts& counts, unsigned parts, std::uint32_t rangeSlots)
{
    std::vector<RecordRange> ring(kPartsRing);
    std::vector<PartLists> lists(kPartsRing);
    for (std::size_t at = 0; at < kPartsRing; ++at) {
        if (!makeRangeRoom(ring[at], rangeSlots)) {
            return std::nullopt;
        }
        lists[at].resize(parts);
        for (PartList& list : lists[at]) {
            list.records.reset(new (std::nothrow) PartRecord[mostPartRecords(rangeSlots)]);
            if (list.records == nullptr) {
                return std::nullopt;
            }
        }
    }
    std::vector<std::unique_ptr<CountingPart<Sink>>> counting;
    for (unsigned part = 0; part < parts; ++part) {
        counting.push_back(std::make_unique<CountingPart<Sink>>(sinkContext));
        // What the parts decide together lives in the first part: should the count fall to one thread, the
        // sink counts afresh.
        if constexpr (requires { counting.back()->sink.countAlongside(counting.front()->sink); }) {
            counting.back()->sink.countAlongside(counting.front()->sink);
        }
        if (!counting.back()->sink.begin()) {
            return WriteOutcome::writeFailed;
        }
    }
    RangeReading reading;
    if (!startRangeReading(reading, walk, rangeSlots, rules.timeline.firstClock)) {
        return WriteOutcome::readFailed;
    }
    PartsSorting sorting;
    sorting.parts = parts;
    RecordFeed<PartsSorting> sortingFeed{rules, sorting, counts, rules.timeline.firstClock};

    // Under `mutex`: what was read, who reads, how far each part counted, and why all stop.
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t read = 0;  // ranges read and sorted
    bool someoneReads = false;
    bool readingDone = false;
    bool stopping = false;
    bool readFailed = false;
    std::exception_ptr failure;  // what a thread threw (no memory): thrown again on the calling thread
    // The next range is read by a part that counted as many as any, while the ring has room: the part that
    // is behind counts, and no part waits for a range while another could read it.
    const auto mayRead = [&](const CountingPart<Sink>& reader) {
        std::uint64_t fewest = read;
        std::uint64_t most = 0;
        for (const auto& part : counting) {
            fewest = std::min(fewest, part->done);
            most = std::max(most, part->done);
        }
        return !someoneReads && !readingDone && read - fewest < kPartsRing && reader.done == most;
    };
    const auto readNext = [&] {
        const auto at = static_cast<std::size_t>(read % kPartsRing);  // `read` stays while this thread reads
        if (!readRange(reading, ring[at])) {
            return false;
        }
        for (PartList& list : lists[at]) {
            list.count = 0;
            list.overrunTimes.clear();
        }
        sorting.slots = ring[at].slots.get();
        sorting.lists = &lists[at];
        feedRange(sortingFeed, ring[at]);
        return true;
    };
    const auto work = [&](unsigned index) {
        CountingPart<Sink>& part = *counting[index];
        for (;;) {
            bool reads = false;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stopping || part.done < read || mayRead(part) || readingDone; });
                reads = !stopping && mayRead(part);
                if (stopping || (part.done >= read && !reads)) {
                    return;
                }
                someoneReads = someoneReads || reads;
            }
            bool done = false;
            std::exception_ptr thrown;
            try {
                if (reads) {
                    done = readNext();
                } else {
                    const auto at = static_cast<std::size_t>(part.done % kPartsRing);
                    done = countPartRecords(part.sink, ring[at], lists[at][index], rules);
                }
            } catch (...) {
                thrown = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (reads) {
                    someoneReads = false;
                    read += done ? 1 : 0;
                    readingDone = reading.slotsUnread == 0;
                    readFailed = readFailed || (!done && thrown == nullptr);
                } else {
                    ++part.done;
                    part.written = done;
                }
                failure = failure != nullptr ? failure : thrown;
                stopping = stopping || !done || thrown != nullptr;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    for (unsigned part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(work, part);
        } catch (const std::exception&) {  // no thread or no memory for one: then no part counts
            {
                std::lock_guard<std::mutex> lock(mutex);
                stopping = true;
            }
            changed.notify_all();
            break;
        }
    }
    if (threads.size() + 1 == parts) {
        work(0);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Parts may need more memory than one thread (a load series at a fine interval spans the capture in
    // each): out of it, or short of a thread, the parts are let go and one thread counts.
    bool outOfMemory = false;
    if (failure != nullptr) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    if (readFailed) {
        return WriteOutcome::readFailed;
    }
    if (outOfMemory || threads.size() + 1 < parts) {
        counts = RecordCounts{};
        rewindRecordWalk(walk);
        return std::nullopt;
    }
    for (const auto& part : counting) {
        if (!part->written) {
            return WriteOutcome::writeFailed;
        }
    }
    for (auto& part : counting) {
        sink.absorb(part->sink);
        part.reset();  // what is left of it: the next part's merge may need the room
    }
    sink.portSpans(sorting.can, sorting.lin);
    return WriteOutcome::written;
}

}  // namespace morvatix
