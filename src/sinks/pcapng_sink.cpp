#include "sinks/pcapng_sink.h"

#include "sinks/can_error_frame.h"

#include <cstring>

namespace morvatix {

namespace {

constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceBlock = 1;
constexpr std::uint32_t kEnhancedPacketBlock = 6;
constexpr std::uint16_t kLinkTypeSocketCan = 227;
constexpr std::uint16_t kLinkTypeLin = 212;
constexpr std::uint32_t kCanInterface = 0;
constexpr std::uint32_t kLinInterface = 1;

// SocketCAN frames as the kernel hands them out: classic frames 16 bytes, FD frames 72.
constexpr std::size_t kSocketCanHeader = 8;
constexpr std::size_t kClassicFrameSize = kSocketCanHeader + 8;
constexpr std::size_t kFdFrameSize = kSocketCanHeader + 64;
constexpr std::uint32_t kCanExtendedFlag = 0x80000000;
constexpr std::uint32_t kCanRemoteFlag = 0x40000000;
constexpr std::uint8_t kCanFdFrameFlag = 0x04;

// The link type's codes of the checksum types.
std::uint8_t linChecksumTypeCode(LinChecksumType type)
{
    switch (type) {
    case LinChecksumType::classic:
        return 1;
    case LinChecksumType::enhanced:
        return 2;
    case LinChecksumType::unknown:
        break;
    }
    return 0;
}

// The file is written little-endian; the reader learns that from the byte-order magic.
struct BlockWriter {
    std::uint8_t bytes[128] = {};
    std::size_t length = 0;

    void u8(std::uint8_t value) { bytes[length++] = value; }
    void u16(std::uint16_t value)
    {
        u8(static_cast<std::uint8_t>(value));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value)
    {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    void raw(const void* data, std::size_t size)
    {
        std::memcpy(bytes + length, data, size);
        length += size;
    }
    void padTo4()
    {
        while (length % 4 != 0) {
            u8(0);
        }
    }
};

// A block is its type, its total length, the body and the total length again.
bool writeBlock(Output& output, std::uint32_t type, const BlockWriter& body)
{
    const auto total = static_cast<std::uint32_t>(body.length + 12);
    BlockWriter block;
    block.u32(type);
    block.u32(total);
    char* room = output.beginBytes(total);
    if (room == nullptr) {
        return false;
    }
    std::memcpy(room, block.bytes, 8);
    std::memcpy(room + 8, body.bytes, body.length);
    std::memcpy(room + 8 + body.length, block.bytes + 4, 4);
    return output.endBytes(total);
}

void option(BlockWriter& body, std::uint16_t code, const char* text)
{
    const auto size = static_cast<std::uint16_t>(std::strlen(text));
    body.u16(code);
    body.u16(size);
    body.raw(text, size);
    body.padTo4();
}

bool writeInterface(Output& output, std::uint16_t linkType, const char* name, const char* description)
{
    BlockWriter body;
    body.u16(linkType);
    body.u16(0);
    body.u32(0);              // no snapshot limit
    option(body, 2, name);    // if_name
    option(body, 3, description);  // if_description
    body.u32(0);              // end of options
    return writeBlock(output, kInterfaceBlock, body);
}

void put32(char* out, std::uint32_t value)
{
    for (int index = 0; index < 4; ++index) {
        out[index] = static_cast<char>(value >> (8 * index));
    }
}

// An enhanced packet block of `length` packet bytes, built in place in the
// output: `fill(std::uint8_t*)` writes the packet bytes.
template <typename Fill>
bool writePacket(Output& output, std::uint32_t interface, std::uint64_t microseconds, std::size_t length,
                 Fill fill)
{
    constexpr std::size_t kFixed = 28;  // type, length, interface, two time words, two lengths
    const std::size_t padded = (length + 3) & ~std::size_t{3};
    const auto total = static_cast<std::uint32_t>(kFixed + padded + 4);
    char* room = output.beginBytes(total);
    if (room == nullptr) {
        return false;
    }
    put32(room, kEnhancedPacketBlock);
    put32(room + 4, total);
    put32(room + 8, interface);
    put32(room + 12, static_cast<std::uint32_t>(microseconds >> 32));  // default resolution: microseconds
    put32(room + 16, static_cast<std::uint32_t>(microseconds));
    put32(room + 20, static_cast<std::uint32_t>(length));
    put32(room + 24, static_cast<std::uint32_t>(length));
    fill(reinterpret_cast<std::uint8_t*>(room + kFixed));
    std::memset(room + kFixed + length, 0, padded - length);
    put32(room + kFixed + padded, total);
    return output.endBytes(total);
}

}  // namespace

bool PcapngSink::begin()
{
    Output& output = output_;
    BlockWriter section;
    section.u32(0x1A2B3C4D);  // byte-order magic
    section.u16(1);
    section.u16(0);
    section.u32(0xFFFFFFFF);  // section length not given
    section.u32(0xFFFFFFFF);
    option(section, 4, "morvatix-export");  // shb_userappl
    section.u32(0);
    return writeBlock(output, kSectionHeaderBlock, section) &&
           writeInterface(output, kLinkTypeSocketCan, "can0", "CAN port") &&
           writeInterface(output, kLinkTypeLin, "lin0", "LIN port");
}

namespace {

// A SocketCAN frame: the identifier word big-endian with its flags, the length, the FD flags, the data.
bool writeSocketCanPacket(Output& output, std::uint64_t microseconds, std::uint32_t identifier, std::uint8_t length,
                          bool fd, const std::uint8_t* data)
{
    const std::size_t size = fd ? kFdFrameSize : kClassicFrameSize;
    return writePacket(output, kCanInterface, microseconds, size, [&](std::uint8_t* packet) {
        packet[0] = static_cast<std::uint8_t>(identifier >> 24);
        packet[1] = static_cast<std::uint8_t>(identifier >> 16);
        packet[2] = static_cast<std::uint8_t>(identifier >> 8);
        packet[3] = static_cast<std::uint8_t>(identifier);
        packet[4] = length;
        packet[5] = fd ? kCanFdFrameFlag : 0;
        packet[6] = 0;
        packet[7] = 0;
        // Copies of a constant size: a variable one became a slow string move.
        if (data == nullptr) {
            std::memset(packet + kSocketCanHeader, 0, kClassicFrameSize - kSocketCanHeader);
        } else if (fd) {
            std::memcpy(packet + kSocketCanHeader, data, kFdFrameSize - kSocketCanHeader);
        } else {
            std::memcpy(packet + kSocketCanHeader, data, kClassicFrameSize - kSocketCanHeader);
        }
    });
}

}  // namespace

bool PcapngSink::canFrame(const CanFrame& frame, std::uint64_t microseconds)
{
    Output& output = output_;
    std::uint32_t identifier = frameIdentifier(frame);
    if (isExtended(frame)) {
        identifier |= kCanExtendedFlag;
    }
    if (isRemote(frame)) {
        identifier |= kCanRemoteFlag;
        return writeSocketCanPacket(output, microseconds, identifier, requestedLength(frame), false, nullptr);
    }
    std::uint8_t payload[kMaxRecordDataBytes];
    copyPayload(frame, payload);
    return writeSocketCanPacket(output, microseconds, identifier, static_cast<std::uint8_t>(busPayloadLength(frame)),
                                isFd(frame), payload);
}

bool PcapngSink::overrun(std::uint64_t microseconds)
{
    Output& output = output_;
    return writeSocketCanPacket(output, microseconds, kCanErrorFlag | kOverrunErrorClasses,
                                sizeof kOverrunErrorData, false, kOverrunErrorData);
}

std::uint8_t linErrorBits(const LinFindings& found)
{
    std::uint8_t errors = 0;
    // A header without its sync byte or identifier is no valid frame: it says so.
    if (!found.syncPresent || found.badSync) {
        errors |= lin_errors::framing;
    }
    if (!found.idPresent) {
        errors |= lin_errors::invalidId;
    }
    if (found.noResponse) {
        errors |= lin_errors::noResponse;
    } else if (found.lengthMismatch) {
        errors |= lin_errors::framing;
    }
    if (found.errorFlag) {
        errors |= lin_errors::framing;
    }
    if (found.parityError) {
        errors |= lin_errors::parity;
    }
    if (found.checksumError) {
        errors |= lin_errors::checksum;
    }
    return errors;
}

bool PcapngSink::linFrame(const LinFrame& frame, std::uint64_t microseconds)
{
    Output& output = output_;
    constexpr std::size_t kLinHeaderSize = 8;
    const unsigned length = dataBytesHeld(frame);
    return writePacket(output, kLinInterface, microseconds, kLinHeaderSize + length, [&](std::uint8_t* packet) {
        packet[0] = 1;  // format revision
        packet[1] = 0;
        packet[2] = 0;
        packet[3] = 0;
        // Length in the high nibble, message type 0 (a frame), then the checksum type.
        packet[4] = static_cast<std::uint8_t>(length << 4 | linChecksumTypeCode(checksumTypeOf(frame)));
        packet[5] = frame.protectedId;
        packet[6] = frame.checksum;
        packet[7] = linErrorBits(frame.findings);
        std::memcpy(packet + kLinHeaderSize, frame.data, length);
    });
}

}  // namespace morvatix
