#include "capture/capture_source.h"

#include <cstring>
#include <utility>

namespace morvatix {

CaptureSource::CaptureSource(CaptureSource&& other) noexcept
    : file(std::exchange(other.file, InputFile{})),
      memory(other.memory),
      inMemory(other.inMemory),
      size(other.size),
      position(other.position)
{
}

CaptureSource& CaptureSource::operator=(CaptureSource&& other) noexcept
{
    if (this != &other) {
        closeInputFile(file);
        file = std::exchange(other.file, InputFile{});
        memory = other.memory;
        inMemory = other.inMemory;
        size = other.size;
        position = other.position;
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
    source = CaptureSource{};
    return openInputFile(path, source.file, source.size);
}

bool readSourceBytes(CaptureSource& source, std::span<std::uint8_t> out)
{
    if (out.size() > bytesLeft(source)) {
        return false;
    }
    if (source.inMemory) {
        if (!out.empty()) {
            std::memcpy(out.data(), source.memory.data() + source.position, out.size());
        }
    } else if (!readInputFile(source.file, out.data(), out.size())) {
        return false;
    }
    source.position += out.size();
    return true;
}

bool seekSource(CaptureSource& source, std::uint64_t offset)
{
    if (offset > source.size) {
        return false;
    }
    if (!source.inMemory && offset != source.position && !seekInputFile(source.file, offset)) {
        return false;
    }
    source.position = offset;
    return true;
}

}  // namespace morvatix
