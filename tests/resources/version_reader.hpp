// Reads a VS_VERSIONINFO block back into its tree, independently of the code that writes it:
// each block is {length, value length, type, UTF-16LE key, padding, value, padding, children},
// children starting on 32-bit boundaries and lying inside their parent.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace resources_testing {

struct Block {
    std::string key;                 // ASCII keys only, as the resource's are
    std::uint16_t type = 0;          // 0 binary, 1 text
    std::vector<std::uint8_t> value; // as stored: text values in UTF-16LE with their NUL
    std::vector<Block> children;
};

inline std::uint16_t word_at(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 2 > b.size())
        throw std::runtime_error("read past the block");
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

inline std::uint32_t dword_at(std::span<const std::uint8_t> b, std::size_t at) {
    return word_at(b, at) | std::uint32_t(word_at(b, at + 2)) << 16;
}

inline std::size_t aligned(std::size_t at) {
    return (at + 3) & ~std::size_t(3);
}

// The block starting at `at` of `bytes`, which must end within `limit`.
inline Block read_block(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t limit) {
    const std::size_t length = word_at(bytes, at);
    const std::size_t end = at + length;
    if (length < 6 || end > limit)
        throw std::runtime_error("block length out of its parent");
    const auto inner = bytes.first(end);
    Block block;
    const std::size_t value_length = word_at(inner, at + 2);
    block.type = word_at(inner, at + 4);
    std::size_t p = at + 6;
    for (std::uint16_t unit; (unit = word_at(inner, p)) != 0; p += 2)
        block.key += char(unit);
    p = aligned(p + 2);
    const std::size_t value_bytes = block.type == 1 ? value_length * 2 : value_length;
    if (p + value_bytes > end)
        throw std::runtime_error("value out of its block");
    block.value.assign(inner.begin() + p, inner.begin() + p + value_bytes);
    for (p = aligned(p + value_bytes); p < end; p = aligned(p + word_at(inner, p)))
        block.children.push_back(read_block(inner, p, end));
    return block;
}

// Text value as UTF-16 code units, without the terminating NUL.
inline std::u16string text_of(const Block& block) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < block.value.size(); i += 2)
        text += char16_t(block.value[i] | block.value[i + 1] << 8);
    if (text.empty() || text.back() != u'\0')
        throw std::runtime_error("text value without its NUL");
    text.pop_back();
    return text;
}

} // namespace resources_testing
