/*
 * Implements reading a CaptureSource. A memory source copies straight from its span. A file source
 * keeps its reading position apart from where the file itself stands: a seek only moves the
 * position, and a read serves what it can from the read-ahead window before going to the file,
 * either directly or by refilling the window. A move hands the file over and leaves a default
 * InputFile in the moved-from source.
 */
#include "capture/capture_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace morvatix {

CaptureSource::CaptureSource(CaptureSource&& other) noexcept
    : file(std::exchange(other.file, InputFile{})),
      memory(other.memory),
      inMemory(other.inMemory),
      size(other.size),
      position(other.position),
      window(std::move(other.window)),
      windowStart(other.windowStart),
      filePosition(other.filePosition)
{
}

CaptureSource& CaptureSource::operator=(CaptureSource&& other) noexcept
{
    if (this != &other) {
        // The source being assigned to closes its own file before it takes the other's.
        closeInputFile(file);
        file = std::exchange(other.file, InputFile{});
        memory = other.memory;
        inMemory = other.inMemory;
        size = other.size;
        position = other.position;
        window = std::move(other.window);
        windowStart = other.windowStart;
        filePosition = other.filePosition;
    }
    return *this;
}

CaptureSource::~CaptureSource()
{
    closeInputFile(file);
}

CaptureSource memoryCaptureSource(std::span<const std::uint8_t> bytes)
{
    CaptureSource source;
    source.memory = bytes;
    source.inMemory = true;
    source.size = bytes.size();
    return source;
}

InputOpenResult openCaptureSource(const std::string& path, CaptureSource& source)
{
    // The source is reset first, closing any file it held; openInputFile measures the size.
    source = CaptureSource{};
    return openInputFile(path, source.file, source.size);
}

namespace {

// Reads straight from the file at the position, after the file is moved there.
bool readFile(CaptureSource& source, std::uint8_t* bytes, std::size_t count)
{
    // The file is moved only when it does not already stand at the position, so reads that follow
    // each other need no seek.
    if (source.filePosition != source.position) {
        if (!seekInputFile(source.file, source.position)) {
            return false;
        }
        source.filePosition = source.position;
    }
    if (!readInputFile(source.file, bytes, count)) {
        // Where the file stands after a failed read is not known: the next read seeks.
        source.filePosition = UINT64_MAX;
        source.windowStart = UINT64_MAX;
        return false;
    }
    source.filePosition += count;
    source.position += count;
    // With windowStart equal to filePosition, the window covers no bytes until a caller marks what
    // it filled.
    source.windowStart = source.filePosition;  // the window holds none of it; a caller may fill it
    return true;
}

bool readFromFile(CaptureSource& source, std::span<std::uint8_t> out)
{
    std::uint8_t* bytes = out.data();
    std::size_t count = out.size();
    // What the window already holds from the position on.
    if (source.position >= source.windowStart && source.position < source.filePosition) {
        const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(source.filePosition - source.position, count));
        std::memcpy(bytes, source.window.get() + (source.position - source.windowStart), held);
        source.position += held;
        bytes += held;
        count -= held;
    }
    if (count == 0) {
        return true;
    }
    // The window is allocated only when a small read first needs it. If allocation fails, reads go
    // to the file directly.
    if (count < kReadAheadBytes && !source.window) {
        source.window.reset(new (std::nothrow) std::uint8_t[kReadAheadBytes]);
    }
    if (count >= kReadAheadBytes || !source.window) {
        return readFile(source, bytes, count);
    }
    // Never past the end measured: a window read fails only where some read within it would.
    const auto fill = static_cast<std::size_t>(std::min<std::uint64_t>(kReadAheadBytes, bytesLeft(source)));
    const std::uint64_t start = source.position;
    if (!readFile(source, source.window.get(), fill)) {
        return false;
    }
    source.windowStart = start;
    // readFile advanced the position by the whole fill, so it is set back to just past the bytes
    // taken.
    source.position = start + count;
    std::memcpy(bytes, source.window.get(), count);
    return true;
}

}  // namespace

bool readSourceBytes(CaptureSource& source, std::span<std::uint8_t> out)
{
    // A read past the measured end is refused before any file access.
    if (out.size() > bytesLeft(source)) {
        return false;
    }
    if (!source.inMemory) {
        const std::uint64_t start = source.position;
        if (!readFromFile(source, out)) {
            // The position is restored, so a failed read consumes nothing, even when part of `out`
            // was already copied from the window.
            source.position = start;
            return false;
        }
        return true;
    }
    if (!out.empty()) {
        std::memcpy(out.data(), source.memory.data() + source.position, out.size());
    }
    source.position += out.size();
    return true;
}

bool seekSource(CaptureSource& source, std::uint64_t offset)
{
    // Seeking to exactly the size is allowed, which places the position at the end.
    if (offset > source.size) {
        return false;
    }
    source.position = offset;
    return true;
}

}  // namespace morvatix
