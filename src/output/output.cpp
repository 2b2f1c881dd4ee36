/*
 * Sends bytes to whichever target is set, checked in this order: a range string that grows, a
 * memory string held to a limit, or a file's two buffers. beginBytes gives room at next_ and
 * endBytes moves past what was used. Only when room_ runs short does makeRoom grow the string or
 * pass the filled buffer to the writing thread. After fail, any request for one byte or more
 * returns null.
 */
#include "output/output.h"

#include "output/file_target.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace morvatix {

namespace {

constexpr char kLineEnd[2] = {'\r', '\n'};

}  // namespace

Output::Output() = default;

Output::Output(Output&& other) noexcept
    : next_(std::exchange(other.next_, nullptr)),
      room_(std::exchange(other.room_, 0)),
      failed_(std::exchange(other.failed_, false)),
      file_(std::move(other.file_)),
      memory_(std::exchange(other.memory_, nullptr)),
      memoryLimit_(std::exchange(other.memoryLimit_, 0)),
      memoryKept_(std::exchange(other.memoryKept_, 0)),
      range_(std::exchange(other.range_, nullptr))
{
}

Output& Output::operator=(Output&& other) noexcept
{
    if (this != &other) {
        // This output is ended first, so that what it still held is discarded before its fields
        // take the other's.
        discardOutput(*this);
        next_ = std::exchange(other.next_, nullptr);
        room_ = std::exchange(other.room_, 0);
        failed_ = std::exchange(other.failed_, false);
        file_ = std::move(other.file_);
        memory_ = std::exchange(other.memory_, nullptr);
        memoryLimit_ = std::exchange(other.memoryLimit_, 0);
        memoryKept_ = std::exchange(other.memoryKept_, 0);
        range_ = std::exchange(other.range_, nullptr);
    }
    return *this;
}

Output::~Output()
{
    discardOutput(*this);
}

void Output::fail()
{
    failed_ = true;
    // With no room left, every later nonempty beginBytes goes to makeRoom, which then returns
    // null.
    room_ = 0;
}

char* Output::makeRoom(std::size_t size)
{
    if (failed_) {
        return nullptr;
    }
    if (range_ != nullptr) {
        return growRange(size);
    }
    if (memory_ != nullptr) {
        memory_->resize(memoryKept_ + size);
        // next_ is taken again after the resize, because the string's bytes may have moved.
        next_ = memory_->data() + memoryKept_;
        room_ = size;
        return next_;
    }
    if (file_ == nullptr || size > kOutputBufferSize) {
        fail();
        return nullptr;
    }
    char* start = file_->buffers[file_->filling].get();
    // The bytes written into the buffer being filled go to the writer, and handOver makes the
    // other buffer the one to fill.
    if (!handOver(*file_, static_cast<std::size_t>(next_ - start))) {
        fail();
        return nullptr;
    }
    next_ = file_->buffers[file_->filling].get();
    room_ = kOutputBufferSize;
    return next_;
}

char* Output::growRange(std::size_t size)
{
    const auto kept = static_cast<std::size_t>(next_ - range_->data());
    try {
        // The new size is double the old, or at least the bytes kept plus the request, and never
        // less than one buffer: a first request of 100 bytes on an empty string grows it to 1 MiB.
        range_->resize(std::max({range_->size() * 2, kept + size, kOutputBufferSize}));
    } catch (const std::bad_alloc&) {
        fail();
        return nullptr;
    }
    next_ = range_->data() + kept;
    room_ = range_->size() - kept;
    return next_;
}

bool Output::keepInMemory()
{
    const auto used = static_cast<std::size_t>(next_ - (memory_->data() + memoryKept_));
    room_ = 0;
    // With a limit of 10 and 8 bytes kept, writing 3 gives 11, so the string is cut back to 8 and
    // the output fails. Zero room sends the next write back through makeRoom.
    if (memoryKept_ + used > memoryLimit_) {
        memory_->resize(memoryKept_);
        fail();
        return false;
    }
    memoryKept_ += used;
    memory_->resize(memoryKept_);
    return true;
}

bool Output::writeBytes(const void* bytes, std::size_t size)
{
    char* room = beginBytes(size);
    if (room == nullptr) {
        return false;
    }
    std::memcpy(room, bytes, size);
    return endBytes(size);
}

Output memoryOutput(std::string& target, std::size_t limit)
{
    Output output;
    output.memory_ = &target;
    output.memoryLimit_ = limit;
    // Bytes already in the string are kept and count against the limit.
    output.memoryKept_ = target.size();
    return output;
}

Output rangeOutput(std::string& target)
{
    Output output;
    output.range_ = &target;
    output.next_ = target.data();
    // The string's current size counts as room at once, so a string reused from a larger range is
    // overwritten without growing.
    output.room_ = target.size();
    return output;
}

std::size_t bytesKept(const Output& output)
{
    return output.range_ != nullptr ? static_cast<std::size_t>(output.next_ - output.range_->data()) : 0;
}

LineBuffer openLine(Output& output)
{
    // Room for a full-capacity line plus CR LF is asked for up front, so closeLine can always put
    // the line end behind the text.
    return LineBuffer{output.beginBytes(kLineCapacity - 1 + sizeof kLineEnd), 0};
}

bool closeLine(Output& output, const LineBuffer& line)
{
    std::memcpy(line.text + line.length, kLineEnd, sizeof kLineEnd);
    return output.endBytes(line.length + sizeof kLineEnd);
}

}  // namespace morvatix
