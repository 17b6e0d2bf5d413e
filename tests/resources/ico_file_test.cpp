// The build's reading of an ICO file: the real icon file gives its six PNG images, and every
// kind of damage to it is refused with a text that says what is wrong.
#include "platform/core/resources/ico_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/wait.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole icon file as bytes; a file that cannot be opened gives an empty vector.
Bytes icon_file() {
    std::ifstream in(std::string(ICONS_DIR) + "/icon.ico", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Little-endian, low byte first, matching how the ICO fields are read.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
// Low half first, so 0x10000000 lands as the bytes 00 00 00 10.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, std::uint16_t(v));
    put16(b, at + 2, std::uint16_t(v >> 16));
}
// Where directory entry `i` (from 0) starts, and its fields.
constexpr std::size_t entry(std::size_t i) {
    // A 6-byte header, then 16 bytes per entry: entry(5) is 86, so entry(5) + SIZE is 94.
    return 6 + 16 * i;
}
// Byte offsets, within one entry, of its image size and image offset fields.
constexpr std::size_t SIZE = 8, OFFSET = 12;

TEST(IcoFile, TheIconFileGivesItsSixImagesInDirectoryOrder) {
    const Bytes file = icon_file();
    const auto images = desk::resources::read_ico(file);
    ASSERT_TRUE(images) << images.error();
    // Sides in directory order, which read_ico keeps.
    const int sides[] = {32, 16, 24, 48, 64, 256};
    ASSERT_EQ(images->size(), std::size(sides));
    for (std::size_t i = 0; i < std::size(sides); ++i) {
        const auto& image = (*images)[i];
        EXPECT_EQ(image.width, sides[i]);
        EXPECT_EQ(image.height, sides[i]);
        EXPECT_EQ(image.bit_count, 32);
        EXPECT_EQ(image.planes, 1);
        EXPECT_EQ(image.colour_count, 0);
        // A view into the file itself, starting with the PNG signature.
        EXPECT_GE(image.png.data(), file.data());
        EXPECT_LE(image.png.data() + image.png.size(), file.data() + file.size());
        EXPECT_EQ(image.png[1], 'P');
    }
}

struct Damage {
    const char* what;
    std::function<void(Bytes&)> edit;
    const char* error;
};

TEST(IcoFile, DamageIsRefusedWithItsReason) {
    // Errors are matched as substrings and number images from 1, so a change to entry(5) reports
    // image 6. "a bitmap" writes 'B' and 'M', read as 0x4D42 = 19778. A count of 65535 entries
    // needs 6 + 16 × 65535 = 1048566 bytes.
    const Damage cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, "0 bytes, too short for an icon file's header"},
        {"cut in its header", [](Bytes& b) { b.resize(5); }, "5 bytes, too short"},
        {"reserved word set", [](Bytes& b) { put16(b, 0, 1); }, "reserved header word is 1, not 0"},
        {"a cursor", [](Bytes& b) { put16(b, 2, 2); }, "type is 2, not 1 (icon)"},
        {"a bitmap", [](Bytes& b) { b[0] = 'B', b[1] = 'M'; }, "reserved header word is 19778"},
        {"no image", [](Bytes& b) { put16(b, 4, 0); }, "the directory lists no image"},
        {"directory past the end", [](Bytes& b) { put16(b, 4, 0xFFFF); },
         "the directory of 65535 images needs 1048566 bytes"},
        {"image past the end", [](Bytes& b) { put32(b, entry(5) + SIZE, 0x10000000); },
         "image 6: 268435456 bytes at offset"},
        {"offset past the end", [](Bytes& b) { put32(b, entry(0) + OFFSET, 0xFFFFFFF0); },
         "image 1: "},
        {"offset and size wrapping round",
         [](Bytes& b) {
             // With offset and size both 0xFFFFFFFF, their 32-bit sum wraps round to 0xFFFFFFFE,
             // and the reader must still refuse the entry.
             put32(b, entry(1) + OFFSET, 0xFFFFFFFF);
             put32(b, entry(1) + SIZE, 0xFFFFFFFF);
         },
         "image 2: 4294967295 bytes at offset 4294967295 do not lie"},
        {"image inside the directory", [](Bytes& b) { put32(b, entry(2) + OFFSET, 6); },
         "image 3: "},
        {"empty image", [](Bytes& b) { put32(b, entry(3) + SIZE, 0); }, "image 4: 0 bytes"},
        {"image not a PNG",
         [](Bytes& b) { b[b[entry(1) + OFFSET] | b[entry(1) + OFFSET + 1] << 8] = 0; },
         "image 2 is not a PNG file"},
        {"size unlike its PNG", [](Bytes& b) { b[entry(0)] = 16; },
         "image 1 is 32 x 32 pixels, its directory entry says 16 x 32"},
        {"over the bound", [](Bytes& b) { b.resize(desk::resources::MAX_ICO_BYTES + 1); },
         "4194305 bytes, more than the 4194304 an icon file may have"},
    };
    // Each case edits a fresh copy, so damage never adds up. "image not a PNG" zeroes the byte at
    // entry 1's offset, built from that offset's two low bytes.
    for (const Damage& c : cases) {
        Bytes file = icon_file();
        c.edit(file);
        const auto images = desk::resources::read_ico(file);
        ASSERT_FALSE(images) << c.what;
        EXPECT_NE(images.error().find(c.error), std::string::npos)
            << c.what << ": " << images.error();
    }
}

// The build step itself stops on a damaged file, naming it and the damage.
TEST(IcoFile, TheBuildStepStopsOnADamagedFile) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "ico_file_test";
    std::filesystem::create_directories(dir);
    Bytes file = icon_file();
    // Type word 2 makes the file a cursor, which the build step must refuse.
    put16(file, 2, 2);
    std::ofstream(dir / "cursor.ico", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // Each path is wrapped in single quotes for the shell, and standard error goes to the errors
    // file so its text can be checked.
    const std::string command = std::string("'") + EMBED_RESOURCES_PATH + "' '" +
                                (dir / "table.cpp").string() + "' --icon-group 32512 '" +
                                (dir / "cursor.ico").string() + "' 2>'" +
                                (dir / "errors").string() + "'";
    // std::system returns a wait status, which WIFEXITED and WEXITSTATUS unpack; exit code 1 is
    // the refusal.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(dir / "errors");
    const std::string errors{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(errors.find("cursor.ico: not a usable icon file: type is 2, not 1 (icon)"),
              std::string::npos)
        << errors;
    // A refused icon must leave no generated table behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "table.cpp"));
}

} // namespace
