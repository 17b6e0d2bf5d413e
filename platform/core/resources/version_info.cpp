/*
 * Encodes a VersionInfo as a VS_VERSIONINFO byte block and parses dotted version text.
 * encode_version_info drives a BlockWriter through nested begin and end pairs: the root with its
 * fixed 52-byte value, a StringFileInfo holding one string table, and a VarFileInfo with one
 * Translation. Each begin must be closed by an end in reverse order, because end patches the
 * length at the offset that begin returned. Texts are converted by registry::to_registry_text.
 */
#include "platform/core/resources/version_info.hpp"

#include "platform/core/registry/registry.hpp"

#include <fmt/format.h>

#include <charconv>

namespace desk::resources {
namespace {

constexpr std::uint16_t BINARY = 0;
constexpr std::uint16_t TEXT = 1;
// Thirteen 32-bit fields: signature, structure version, the halves of both versions, mask, flags,
// OS, type, subtype and the file date's two words.
constexpr std::uint16_t FIXED_INFO_BYTES = 13 * 4;

// Writes the nested blocks: each is {length, value length, type, key, padding, value,
// padding, children}, its length counting everything up to the end of its last child.
class BlockWriter {
  public:
    // Returns the block's start offset for end. The padding before the header puts each block on a
    // 4-byte boundary, and the padding after the key does the same for the value.
    std::size_t begin(std::string_view key, std::uint16_t value_length, std::uint16_t type) {
        align();
        const std::size_t start = out_.size();
        word(0); // length, filled in by end()
        word(value_length);
        word(type);
        text(key);
        align();
        return start;
    }
    // The length runs from the block's start to the current end, so end must come after every
    // child has been written. A length above 65535 is still truncated into the word, but too_long_
    // records it.
    void end(std::size_t start) {
        const std::size_t length = out_.size() - start;
        too_long_ = too_long_ || length > 0xFFFF;
        out_[start] = std::uint8_t(length & 0xFF);
        out_[start + 1] = std::uint8_t(length >> 8);
    }
    void word(std::uint16_t value) {
        out_.push_back(std::uint8_t(value & 0xFF));
        out_.push_back(std::uint8_t(value >> 8));
    }
    void dword(std::uint32_t value) {
        word(std::uint16_t(value & 0xFFFF));
        word(std::uint16_t(value >> 16));
    }
    void text(std::string_view utf8) { append(registry::to_registry_text(utf8)); }
    // Whether some block ended up longer than its 16-bit length can say.
    bool too_long() const noexcept { return too_long_; }
    // Rvalue-qualified, because it empties the writer; it is called once, after the root block is
    // closed.
    std::vector<std::uint8_t> take() && { return std::move(out_); }

  private:
    void align() {
        while (out_.size() % 4 != 0)
            out_.push_back(0);
    }
    void append(const std::vector<std::uint8_t>& bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    std::vector<std::uint8_t> out_;
    bool too_long_ = false;
};

std::uint32_t high(const VersionQuad& v) {
    return std::uint32_t(v[0]) << 16 | v[1];
}
std::uint32_t low(const VersionQuad& v) {
    return std::uint32_t(v[2]) << 16 | v[3];
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_version_info(const VersionInfo& info) {
    BlockWriter w;
    const std::size_t root = w.begin("VS_VERSION_INFO", FIXED_INFO_BYTES, BINARY);
    for (std::uint32_t value :
         {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, high(info.file_version), low(info.file_version),
          high(info.product_version), low(info.product_version), info.file_flags_mask,
          info.file_flags, info.file_os, info.file_type, info.file_subtype, 0u, 0u})
        w.dword(value);

    const std::size_t string_info = w.begin("StringFileInfo", 0, TEXT);
    // The table's key is the language followed by the code page as eight hex digits: language
    // 0x0409 with code page 1200 (0x04b0) gives 040904b0.
    const std::size_t table =
        w.begin(fmt::format("{:04x}{:04x}", info.language, info.code_page), 0, TEXT);
    for (const auto& [name, value] : info.strings) {
        // For a text value, the value length counts 16-bit units rather than bytes, hence the
        // halving.
        const auto units = registry::to_registry_text(value).size() / 2; // with the NUL
        const std::size_t string = w.begin(name, std::uint16_t(units), TEXT);
        w.text(value);
        w.end(string);
    }
    w.end(table);
    w.end(string_info);

    const std::size_t var_info = w.begin("VarFileInfo", 0, TEXT);
    // Translation's binary value is four bytes: one word for the language and one for the code
    // page.
    const std::size_t translation = w.begin("Translation", 4, BINARY);
    w.word(info.language);
    w.word(info.code_page);
    w.end(translation);
    w.end(var_info);

    // The root closes last, so its length covers the whole block.
    w.end(root);
    if (w.too_long())
        return std::unexpected("the version resource's texts make it longer than 65535 bytes");
    return std::move(w).take();
}

std::expected<VersionQuad, std::string> parse_version_quad(std::string_view text) {
    const auto refuse = [&] {
        return std::unexpected(
            fmt::format("\"{}\" is not a version of four numbers below 65536", text));
    };
    VersionQuad quad{};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < quad.size(); ++i) {
        // Every part after the first must be preceded by exactly one dot. An empty part, as in
        // "1..2.3", fails in from_chars.
        if (i > 0 && (at == end || *at++ != '.'))
            return refuse();
        const auto [next, error] = std::from_chars(at, end, quad[i]);
        if (error != std::errc())
            return refuse();
        at = next;
    }
    if (at != end)
        return refuse();
    return quad;
}

} // namespace desk::resources
