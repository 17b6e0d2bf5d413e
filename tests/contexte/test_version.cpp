// The executable's version resource, read back from its bytes as Windows reads the file's
// properties.
#include "platform/core/resources/resources.hpp"
#include "tests/resources/version_reader.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace {

using resources_testing::Block;
using resources_testing::dword_at;
using resources_testing::text_of;

// Reads the VS_VERSION_INFO resource back as a tree of blocks, spanning the whole resource from
// offset 0. A missing resource throws, which fails the calling test instead of letting it read an
// empty tree.
Block version_lue() {
    const auto* version = desk::resources::find_version(desk::resources::VS_VERSION_INFO);
    if (version == nullptr)
        throw std::runtime_error("no version resource 1");
    return resources_testing::read_block(version->data, 0, version->data.size());
}

TEST(RessourceVersion, PartieFixe) {
    const Block racine = version_lue();
    EXPECT_EQ(racine.key, "VS_VERSION_INFO");
    // Type 0 marks a binary value, which the fixed part is, unlike the text entries checked
    // further down.
    EXPECT_EQ(racine.type, 0);
    // 52 bytes is the 13 double words listed below, 13 × 4.
    ASSERT_EQ(racine.value.size(), 52u);
    const std::uint32_t attendu[] = {
        0xFEEF04BD,             // signature
        0x00010000,             // structure version 1.0
        0x00000002, 0x00000000, // file version 0.2.0.0
        0x00000002, 0x00000000, // product version 0.2.0.0
        0x3F,                   // flags mask
        0,                      // flags
        0x00040004,             // VOS_NT_WINDOWS32
        1,                      // VFT_APP
        0,                      // subtype
        0,          0,          // date
    };
    // Each double word is read at its byte offset i * 4, and i is named on failure so the wrong
    // field can be found.
    for (std::size_t i = 0; i < std::size(attendu); ++i)
        EXPECT_EQ(dword_at(racine.value, i * 4), attendu[i]) << "double mot " << i;
    // The lookup is by resource id, so an id with no resource gives null rather than the version
    // block.
    EXPECT_EQ(desk::resources::find_version(2), nullptr);
}

TEST(RessourceVersion, TableDeTextesEtTraduction) {
    const Block racine = version_lue();
    // The string table must come first and the variable table second, since the children are
    // checked by index.
    ASSERT_EQ(racine.children.size(), 2u);

    const Block& textes = racine.children[0];
    EXPECT_EQ(textes.key, "StringFileInfo");
    ASSERT_EQ(textes.children.size(), 1u);
    const Block& table = textes.children[0];
    // The table's key holds the same language and code page that the Translation value carries
    // below.
    EXPECT_EQ(table.key, "000004b0");
    std::vector<std::pair<std::string, std::u16string>> lus;
    for (const Block& texte : table.children) {
        // Type 1 marks a text value. Each key is named on failure.
        EXPECT_EQ(texte.type, 1) << texte.key;
        lus.emplace_back(texte.key, text_of(texte));
    }
    const std::vector<std::pair<std::string, std::u16string>> attendus = {
        {"CompanyName", u"vantorel"}, {"FileDescription", u"Vantorel Dudivu"},
        {"FileVersion", u"0.2.0"},    {"ProductName", u"Vantorel Dudivu"},
        {"ProductVersion", u"0.2.0"},
    };
    // The pairs are compared as a vector, so both the set of keys and their order in the resource
    // must match.
    EXPECT_EQ(lus, attendus);

    const Block& variables = racine.children[1];
    EXPECT_EQ(variables.key, "VarFileInfo");
    ASSERT_EQ(variables.children.size(), 1u);
    const Block& traduction = variables.children[0];
    EXPECT_EQ(traduction.key, "Translation");
    EXPECT_EQ(traduction.type, 0);
    // Language 0x0000, then code page 0x04B0, each a little-endian word.
    EXPECT_EQ(traduction.value, (std::vector<std::uint8_t>{0x00, 0x00, 0xB0, 0x04}));
}

} // namespace
