// Rows of a CSV written straight into the output's buffer, and the column
// table entry every CSV sink is made from: a name, its documentation and its
// writer, folded at compile time into each row.
#pragma once

#include "output/digit_writers.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace morvatix {

// A row built straight in the output's buffer, value by value; the columns put the commas.
struct Row {
    char* out;
    std::size_t length = 0;

    void character(char value) { out[length++] = value; }
    void text(const char* value)
    {
        const std::size_t size = std::strlen(value);
        std::memcpy(out + length, value, size);
        length += size;
    }
    void text(std::string_view value)
    {
        std::memcpy(out + length, value.data(), value.size());
        length += value.size();
    }
    void flag(bool value) { out[length++] = value ? '1' : '0'; }
    void number(std::uint64_t value) { length += writeUnsigned(out + length, value); }
    void hexValue(std::uint32_t value, int digits)
    {
        text("0x");
        length += writeHexDigits(out + length, value, digits);
    }
    void bytes(const std::uint8_t* data, unsigned count)
    {
        for (unsigned index = 0; index < count; ++index) {
            length += writeHexByte(out + length, data[index]);
        }
    }
    // Seconds with six decimals, as the time stamps of the other exports.
    void seconds(std::uint64_t microseconds)
    {
        length += writeUnsigned(out + length, microseconds / 1'000'000);
        out[length++] = '.';
        length += writeZeroPadded(out + length, microseconds % 1'000'000, 6);
    }
    // Text as RFC 4180 has it: in quotes, with each quote doubled, when it holds a comma, a quote or a line end.
    void quoted(std::string_view value)
    {
        if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
            std::memcpy(out + length, value.data(), value.size());
            length += value.size();
            return;
        }
        out[length++] = '"';
        for (const char character : value) {
            if (character == '"') {
                out[length++] = '"';
            }
            out[length++] = character;
        }
        out[length++] = '"';
    }
    // The shortest decimal that reads back as the same double.
    void real(double value)
    {
        length = static_cast<std::size_t>(std::to_chars(out + length, out + length + 32, value).ptr - out);
    }
    // At most 15 significant digits, which every decimal of that many reads back from a double as written:
    // 8721 × 0.01 is 87.21, not the 87.21000000000001 the product holds.
    void decimal(double value)
    {
        length = static_cast<std::size_t>(
            std::to_chars(out + length, out + length + 32, value, std::chars_format::general, 15).ptr - out);
    }
    // A column's text as the report shows it, without the spaces that align it.
    void trimmed(const char* column)
    {
        const char* start = column;
        while (*start == ' ') {
            ++start;
        }
        std::size_t size = std::strlen(start);
        while (size > 0 && start[size - 1] == ' ') {
            --size;
        }
        std::memcpy(out + length, start, size);
        length += size;
    }
};

// A CSV column as the docs list it.
struct ColumnDoc {
    const char* name;
    const char* meaning;
    const char* emptyFor;  // the rows that leave it empty
};

// A column of a CSV: `write(row, item)` writes its value (nothing for an empty field).
template <typename Write>
struct Column {
    const char* name;
    const char* meaning;
    const char* emptyFor;  // the rows that leave it empty
    Write write;
};

// Spelled out for the compilers that do not deduce an aggregate's arguments.
template <typename Write>
Column(const char*, const char*, const char*, Write) -> Column<Write>;

// The values of `columns` for `item`, separated by commas.
template <typename Columns, typename Item, std::size_t... Index>
void writeFields(Row& row, const Columns& columns, const Item& item, std::index_sequence<Index...>)
{
    ((Index == 0 ? void() : row.character(','), std::get<Index>(columns).write(row, item)), ...);
}

template <typename Columns, typename Item>
void writeFields(Row& row, const Columns& columns, const Item& item)
{
    writeFields(row, columns, item, std::make_index_sequence<std::tuple_size_v<Columns>>{});
}

// A whole row: the fields, then CR LF.
template <typename Columns, typename Item>
void writeColumns(Row& row, const Columns& columns, const Item& item)
{
    writeFields(row, columns, item);
    row.character('\r');
    row.character('\n');
}

// The docs of a column table, in its order.
template <typename Columns, std::size_t... Index>
constexpr auto columnDocs(const Columns& columns, std::index_sequence<Index...>)
{
    return std::array<ColumnDoc, sizeof...(Index)>{
        ColumnDoc{std::get<Index>(columns).name, std::get<Index>(columns).meaning, std::get<Index>(columns).emptyFor}...};
}

template <typename Columns>
constexpr auto columnDocs(const Columns& columns)
{
    return columnDocs(columns, std::make_index_sequence<std::tuple_size_v<Columns>>{});
}

// "name,name,...\r\n".
template <std::size_t Count>
std::string headerRow(const std::array<ColumnDoc, Count>& docs)
{
    std::string header;
    for (const ColumnDoc& column : docs) {
        if (!header.empty()) {
            header += ',';
        }
        header += column.name;
    }
    header += "\r\n";
    return header;
}

}  // namespace morvatix
