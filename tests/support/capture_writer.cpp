/*
 * Builds capture images byte by byte for the tests: little-endian words, length-prefixed blocks
 * nested into a settings body, four-character tagged chunks after a magic, and 32-byte slots that
 * hold records. fullSettingsBody lays settings values out as a tree of blocks, settingsBodyBytes
 * flattens that tree and settingsChunk wraps it, then captureBytes puts the chunks after the
 * magic. An optional length left empty is computed from the content, while a set one is written as
 * given, so tests can build malformed images. Other helpers write and read files and build
 * ready-made records.
 */
#include "capture_writer.h"

#include "capture/settings_decoders.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace morvatix::testing {

// Low byte first: 0x1234 appends 34 then 12.
void putU16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Little-endian like putU16: 0x12345678 appends 78 56 34 12.
void putU32(Bytes& out, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

void putBytes(Bytes& out, const std::uint8_t* bytes, std::size_t count)
{
    out.insert(out.end(), bytes, bytes + count);
}

namespace {

// Content is the block's own data, then each inner block in full with its length word, then the
// tail; going through blockBytes lets blocks nest to any depth.
Bytes blockContent(const Block& block)
{
    Bytes content = block.data;
    for (const Block& nested : block.inner) {
        const Bytes nestedBytes = blockBytes(nested);
        content.insert(content.end(), nestedBytes.begin(), nestedBytes.end());
    }
    content.insert(content.end(), block.tail.begin(), block.tail.end());
    return content;
}

template <std::size_t N>
Block dataBlock(const std::uint8_t (&field)[N])
{
    Block block;
    putBytes(block.data, field, N);
    return block;
}

// A block whose first word is an inner block's length (blocks A4 and A6).
template <std::size_t N>
Block wrappedBlock(const std::uint8_t (&field)[N])
{
    Block block;
    block.inner.push_back(dataBlock(field));
    return block;
}

// The count word is written as given and is not checked against the size of the entries.
Block countedList(std::uint32_t count, const std::uint8_t* entries, std::size_t size)
{
    Block block;
    putU32(block.data, count);
    putBytes(block.data, entries, size);
    return block;
}

}  // namespace

Bytes blockBytes(const Block& block)
{
    // An absent block writes nothing, not even a length word, so a test can drop it from its
    // parent.
    if (!block.present) {
        return {};
    }
    const Bytes content = blockContent(block);
    Bytes out;
    // The length word counts itself, so 10 bytes of content give a length of 14; a set length is
    // written unchanged even when it disagrees.
    putU32(out, block.length.value_or(static_cast<std::uint32_t>(content.size() + 4)));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

SettingsValues sampleSettings()
{
    SettingsValues settings;
    // A distinct pattern per field shows which bytes went where.
    auto fill = [](std::uint8_t* field, std::size_t size, std::uint8_t seed) {
        // Each field's bytes count up from its seed and wrap at 256.
        for (std::size_t index = 0; index < size; ++index) {
            field[index] = static_cast<std::uint8_t>(seed + index);
        }
    };
    settings.groupAMark = 0x2121;
    settings.layoutSelector = 4;
    settings.modelCode = kExpectedModelCode;
    fill(settings.modelBlockTail, sizeof settings.modelBlockTail, 0xE0);
    fill(settings.blockA2Data, sizeof settings.blockA2Data, 0xA2);
    fill(settings.canPortSettings, sizeof settings.canPortSettings, 0x10);
    fill(settings.linPortSettings, sizeof settings.linPortSettings, 0x40);
    fill(settings.blockA4Data, sizeof settings.blockA4Data, 0xA4);
    fill(settings.blockA6Data, sizeof settings.blockA6Data, 0xA6);
    fill(settings.blockB0Data, sizeof settings.blockB0Data, 0x80);
    fill(settings.blockB1Data, sizeof settings.blockB1Data, 0xB1);
    fill(settings.blockB2Data, sizeof settings.blockB2Data, 0xB2);
    fill(settings.blockB3Records, sizeof settings.blockB3Records, 0x30);
    fill(settings.blockB4Entries, sizeof settings.blockB4Entries, 0x60);
    // These run after the fills because they overwrite bytes the fills wrote in the port fields.
    setCanBaudRate(settings, 500'000);
    setLinBaudRate(settings, 192'000);
    setLinLengthCheck(settings, 0);
    return settings;
}

namespace {

// Little-endian into a fixed field, the same byte order putU32 appends.
void storeU32(std::uint8_t* field, std::uint32_t value)
{
    for (int index = 0; index < 4; ++index) {
        field[index] = static_cast<std::uint8_t>(value >> (8 * index));
    }
}

}  // namespace

void setCanBaudRate(SettingsValues& settings, std::int32_t bitsPerSecond)
{
    // The rate takes the first four bytes of the CAN port field; a negative rate is stored as its
    // two's-complement bits.
    storeU32(settings.canPortSettings, static_cast<std::uint32_t>(bitsPerSecond));
}

void setLinBaudRate(SettingsValues& settings, std::int32_t tenthsOfBitsPerSecond)
{
    storeU32(settings.linPortSettings, static_cast<std::uint32_t>(tenthsOfBitsPerSecond));
}

void setLinLengthCheck(SettingsValues& settings, std::uint8_t value)
{
    settings.linPortSettings[6] = value;
}

void setLinExpectedLength(SettingsValues& settings, unsigned identifier, std::int8_t length)
{
    // Entries start at byte 16 and lie 4 bytes apart, so identifier 3 writes byte 28; the caller
    // keeps that index inside the field. A length of -1 is stored as 0xFF.
    settings.linPortSettings[16 + 4 * identifier] = static_cast<std::uint8_t>(length);
}

CaptureSettings decodedSettings(const SettingsValues& values)
{
    // The body is built and flattened, and then its first four bytes, the settings length word,
    // are skipped.
    const Bytes body = settingsBodyBytes(fullSettingsBody(values));
    const SettingsBytes area = SettingsBytes(body).subspan(4);
    CaptureSettings settings;
    // Group A's first word is its length including itself, so skipping that many bytes of the area
    // lands on group B.
    const std::uint32_t groupALength = area.u32At(0);
    if (failed(decodeGroupA(area, settings)) || failed(decodeGroupB(area.subspan(groupALength)))) {
        // Throws instead of returning partly filled settings, so a test with bad values fails at
        // once.
        throw std::invalid_argument("the values make malformed settings");
    }
    return settings;
}

SettingsBody fullSettingsBody(const SettingsValues& values)
{
    SettingsBody body;
    // Two zero bytes, then the mark with its low byte first.
    body.groupA.data = {0, 0, static_cast<std::uint8_t>(values.groupAMark),
                        static_cast<std::uint8_t>(values.groupAMark >> 8)};

    Block model;
    model.data = {values.layoutSelector, values.modelCode, values.modelBlockTail[0], values.modelBlockTail[1]};
    Block port;
    // The port block has no data of its own; its content is the CAN field and then the LIN field,
    // each as a length-prefixed block.
    port.inner = {dataBlock(values.canPortSettings), dataBlock(values.linPortSettings)};
    // The fifth entry is a default-constructed Block with no data or inner blocks, so it adds its
    // length word at most.
    body.groupA.inner = {model,
                         dataBlock(values.blockA2Data),
                         port,
                         wrappedBlock(values.blockA4Data),
                         Block{},
                         wrappedBlock(values.blockA6Data)};

    // Group B is five sibling blocks after group A with no enclosing length; the last two are
    // counted lists of two entries each.
    body.groupB = {dataBlock(values.blockB0Data), dataBlock(values.blockB1Data), dataBlock(values.blockB2Data),
                   countedList(2, values.blockB3Records, sizeof values.blockB3Records),
                   countedList(2, values.blockB4Entries, sizeof values.blockB4Entries)};
    return body;
}

Bytes settingsBodyBytes(const SettingsBody& body)
{
    Bytes area = blockBytes(body.groupA);
    for (const Block& block : body.groupB) {
        const Bytes bytes = blockBytes(block);
        area.insert(area.end(), bytes.begin(), bytes.end());
    }
    Bytes out;
    out.reserve(4 + area.size() + body.afterSettings.size());
    // Like a block's length, this one counts its own four bytes, but it does not count
    // afterSettings, so those bytes lie outside the declared settings.
    putU32(out, body.settingsLength.value_or(static_cast<std::uint32_t>(area.size() + 4)));
    out.insert(out.end(), area.begin(), area.end());
    out.insert(out.end(), body.afterSettings.begin(), body.afterSettings.end());
    return out;
}

Chunk settingsChunk(const SettingsBody& body)
{
    return Chunk{"DINF", std::nullopt, settingsBodyBytes(body)};
}

Chunk settingsChunk(const SettingsValues& values)
{
    return settingsChunk(fullSettingsBody(values));
}

Chunk monitorChunk(const Bytes& slots)
{
    return Chunk{"MOND", std::nullopt, slots};
}

Bytes captureMagic()
{
    const char text[] = "TAVROSK DATA   ";
    return Bytes(text, text + sizeof text);  // the terminating NUL is the 16th byte
}

Bytes captureBytes(const std::vector<Chunk>& chunks, const Bytes& trailing)
{
    return captureBytes(captureMagic(), chunks, trailing);
}

Bytes captureBytes(const Bytes& magic, const std::vector<Chunk>& chunks, const Bytes& trailing)
{
    Bytes out = magic;
    for (const Chunk& chunk : chunks) {
        // Tags are written raw without padding, so any other size would shift every later chunk.
        if (chunk.tag.size() != 4) {
            throw std::invalid_argument("a chunk tag has four characters");
        }
        out.insert(out.end(), chunk.tag.begin(), chunk.tag.end());
        // Unlike a block's length, a chunk's length counts only the body, not the tag or the
        // length word.
        putU32(out, chunk.length.value_or(static_cast<std::uint32_t>(chunk.body.size())));
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
    }
    // Trailing bytes follow the last chunk without a tag.
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

Bytes slotBytes(const SlotFields& slot)
{
    Bytes out;
    out.reserve(32);
    // Bit 31 marks the head, bits 7 to 30 hold 24 bits of word0Rest and bits 0 to 6 hold the data
    // length; wider values are masked, so a dataLength of 200 writes 72.
    putU32(out, (slot.head ? 0x80000000u : 0u) | ((slot.word0Rest & 0xFFFFFFu) << 7) | (slot.dataLength & 0x7Fu));
    putU32(out, slot.timeStamp);
    // The kind takes bits 29 to 31 and the kind bits take 0 to 28.
    putU32(out, (static_cast<std::uint32_t>(slot.recordKind & 7u) << 29) | (slot.kindBits & 0x1FFFFFFFu));
    putU32(out, slot.recordFlags);
    // Each input value is written as a 16-bit little-endian word, a negative one as its
    // two's-complement bits.
    for (const std::int16_t value : slot.inputValues) {
        putU16(out, static_cast<std::uint16_t>(value));
    }
    putBytes(out, slot.dataBytes.data(), slot.dataBytes.size());
    return out;
}

Bytes recordBytes(const SlotFields& head, const Bytes& laterData)
{
    Bytes out = slotBytes(head);
    // Data past the head's 8 bytes fills 28-byte continuation slots: a length up to 8 needs none,
    // 9 to 36 needs one, and more needs two. For a length of 40 with 32 later bytes, the first
    // slot takes 28 and the second takes 4, and the rest stays zero.
    const unsigned continuationSlots = head.dataLength <= 8 ? 0 : head.dataLength <= 36 ? 1 : 2;
    for (unsigned index = 0; index < continuationSlots; ++index) {
        Bytes slot(32, 0);
        // Each continuation slot leaves its first four bytes zero and takes data from byte 4; a
        // short laterData leaves zeros, and a long one is cut off.
        for (std::size_t offset = 0; offset < 28; ++offset) {
            const std::size_t dataIndex = index * 28 + offset;
            if (dataIndex < laterData.size()) {
                slot[4 + offset] = laterData[dataIndex];
            }
        }
        out.insert(out.end(), slot.begin(), slot.end());
    }
    return out;
}

SlotFields inputSlot(std::uint32_t timeStamp)
{
    SlotFields slot;
    slot.timeStamp = timeStamp;
    slot.recordKind = 0;
    return slot;
}

SlotFields canSlot(std::uint32_t timeStamp, std::uint32_t identifier, bool extended, std::uint32_t flags)
{
    SlotFields slot;
    slot.timeStamp = timeStamp;
    slot.recordKind = 1;
    // A standard identifier goes to the top 11 of the 29 kind bits, so 0x123 is written as 0x123
    // << 18; an extended one fills them from bit 0.
    slot.kindBits = extended ? identifier : identifier << 18;
    slot.recordFlags = flags | (extended ? kExtended : 0u);
    return slot;
}

SlotFields linSlot(std::uint32_t timeStamp, std::uint8_t protectedId, std::uint8_t sync, std::uint8_t checksum,
                   std::uint32_t flags)
{
    SlotFields slot;
    slot.timeStamp = timeStamp;
    slot.recordKind = 2;
    // Protected identifier in bits 0 to 7, sync in 8 to 15, checksum in 16 to 23.
    slot.kindBits = protectedId | (static_cast<std::uint32_t>(sync) << 8) | (static_cast<std::uint32_t>(checksum) << 16);
    slot.recordFlags = flags;
    return slot;
}

SlotFields withData(SlotFields slot, std::initializer_list<std::uint8_t> data)
{
    // The length is the full list size, but only as many bytes as dataBytes holds are copied.
    slot.dataLength = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.begin() + std::min<std::size_t>(data.size(), slot.dataBytes.size()),
              slot.dataBytes.begin());
    return slot;
}

std::unique_ptr<std::uint8_t[]> exactCopy(const Bytes& bytes)
{
    // At least one byte is allocated even for an empty image, and nothing is copied into it then.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.empty() ? 1 : bytes.size()]);
    if (!bytes.empty()) {
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    }
    return copy;
}

SlotFields overrunSlot()
{
    SlotFields slot;
    slot.recordKind = 7;
    return slot;
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so both a failed open and a failed write throw.
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

Bytes readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

SlotFields withLength(SlotFields slot, std::uint8_t dataLength)
{
    // Only the length changes and dataBytes keep their values, which gives records whose length
    // disagrees with their data.
    slot.dataLength = dataLength;
    return slot;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes counting(std::uint8_t first, std::size_t count)
{
    Bytes bytes;
    for (std::size_t index = 0; index < count; ++index) {
        // Values wrap at 256, so first 250 with count 10 ends with 3.
        bytes.push_back(static_cast<std::uint8_t>(first + index));
    }
    return bytes;
}

Bytes fdRecord(std::uint32_t time, std::uint32_t identifier, bool extended, std::uint32_t code, std::uint8_t length)
{
    // The first 8 data bytes go into the head slot, and the rest go into continuation slots
    // through recordBytes.
    SlotFields slot = canSlot(time, identifier, extended, kFd | code);
    slot.dataLength = length;
    const Bytes data = counting(0, length);
    std::copy(data.begin(), data.begin() + std::min<std::size_t>(length, 8), slot.dataBytes.begin());
    return recordBytes(slot, length > 8 ? Bytes(data.begin() + 8, data.end()) : Bytes{});
}

Bytes captureOfCanFrames(std::size_t frames)
{
    Bytes slots;
    slots.reserve(frames * 32);
    for (std::size_t index = 0; index < frames; ++index) {
        // Time stamps step by one, and identifiers cycle through 0x100 to 0x1FF; each frame is a
        // single slot.
        SlotFields frame = canSlot(static_cast<std::uint32_t>(index), 0x100 + (index & 0xFF), false, 8);
        frame.dataLength = 8;
        const Bytes slot = slotBytes(frame);
        slots.insert(slots.end(), slot.begin(), slot.end());
    }
    // The settings chunk comes first, then one chunk holding every slot, with no trailing bytes.
    return captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)});
}

}  // namespace morvatix::testing
