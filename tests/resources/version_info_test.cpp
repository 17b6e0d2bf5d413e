// Writing a version resource: texts beyond ASCII, the block alignment whatever the lengths of
// keys and values, and the version numbers the build passes in.
#include "platform/core/resources/version_info.hpp"
#include "tests/resources/version_reader.hpp"

#include <gtest/gtest.h>

namespace {

using resources_testing::Block;

// Keys of 1, 2, 3 and 15 characters and values of 0, 1, 2 and 14 UTF-16 units make the padding
// after each differ from entry to entry, and every later block must still land where the reader's
// own alignment expects it.
TEST(VersionInfo, TextsOfAnyLengthAndBeyondAsciiReadBack) {
    desk::resources::VersionInfo info;
    info.file_version = {1, 2, 3, 4};
    // 0x040C with code page 1200 (0x04B0) must come back below as the table key "040c04b0" and as
    // the translation bytes 0C 04 B0 04, each word little-endian.
    info.language = 0x040C;
    info.code_page = 1200;
    // Keys and values of odd and even lengths shift every later block; the description
    // carries an em dash (U+2014) and a character outside the basic plane (U+1F6E9).
    info.strings = {{"A", ""},
                    {"Ab", "x"},
                    {"Abc", "xy"},
                    {"FileDescription", "hub \xE2\x80\x94 avion \xF0\x9F\x9B\xA9"}};
    const auto bytes = desk::resources::encode_version_info(info);
    ASSERT_TRUE(bytes) << bytes.error();
    const Block root = resources_testing::read_block(*bytes, 0, bytes->size());
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    EXPECT_EQ(root.children.size(), 2u);
    // Offsets 8 and 12 of the fixed value hold the file version as two dwords with the higher
    // number in the high word: 1,2 gives 0x00010002 and 3,4 gives 0x00030004.
    EXPECT_EQ(resources_testing::dword_at(root.value, 8), 0x00010002u);
    EXPECT_EQ(resources_testing::dword_at(root.value, 12), 0x00030004u);

    const Block& table = root.children.at(0).children.at(0);
    EXPECT_EQ(table.key, "040c04b0");
    ASSERT_EQ(table.children.size(), 4u);
    // Expected in UTF-16: U+1F6E9 takes two code units, and even the empty value must carry its
    // NUL, or text_of throws.
    const std::u16string values[] = {u"", u"x", u"xy", u"hub \u2014 avion \U0001F6E9"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table.children[i].key, info.strings[i].first);
        EXPECT_EQ(resources_testing::text_of(table.children[i]), values[i]) << i;
    }
    EXPECT_EQ(root.children.at(1).children.at(0).value,
              (std::vector<std::uint8_t>{0x0C, 0x04, 0xB0, 0x04}));
}

TEST(VersionInfo, TextsTooLongForABlockAreRefused) {
    desk::resources::VersionInfo info;
    // 40000 characters are 80000 bytes in UTF-16, more than a block's 16-bit length can count.
    info.strings = {{"Comments", std::string(40000, 'x')}};
    const auto bytes = desk::resources::encode_version_info(info);
    ASSERT_FALSE(bytes);
    EXPECT_NE(bytes.error().find("longer than 65535 bytes"), std::string::npos);
}

TEST(VersionInfo, VersionNumbers) {
    struct Case {
        const char* text;
        std::optional<desk::resources::VersionQuad> quad;
    };
    // Only four dot-separated decimal parts from 0 to 65535 pass; a missing or extra part, an
    // empty part, 65536, a sign, a trailing space and the empty text are all refused.
    const Case cases[] = {
        {"0.2.0.0", desk::resources::VersionQuad{0, 2, 0, 0}},
        {"65535.1.22.333", desk::resources::VersionQuad{65535, 1, 22, 333}},
        {"0.2.0", std::nullopt},
        {"0.2.0.0.0", std::nullopt},
        {"0.2..0", std::nullopt},
        {"65536.0.0.0", std::nullopt},
        {"-1.0.0.0", std::nullopt},
        {"0.2.0.0 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto quad = desk::resources::parse_version_quad(c.text);
        if (c.quad) {
            ASSERT_TRUE(quad) << c.text;
            EXPECT_EQ(*quad, *c.quad);
        } else {
            ASSERT_FALSE(quad) << c.text;
            // Every refusal carries the same phrase, whatever the reason.
            EXPECT_NE(quad.error().find("is not a version of four numbers"), std::string::npos);
        }
    }
}

} // namespace
