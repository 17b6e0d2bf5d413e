// The generated table and its FileProvider operations, over the fixture folder.
#include "platform/core/files/embedded_file_table.hpp"
#include "tests/files/editable_table.hpp"
#include "tests/files/fixture_table.hpp"
#include "tests/files/table_testing.hpp"

#include <gtest/gtest.h>

namespace {

using files_testing::read_bytes;

// The folder the fixture table is built from; tests compare the table against its files.
const std::filesystem::path FIXTURE = FIXTURE_DIR;

// Besides the files, nothing else is found: not the root, not the folders with or without a
// trailing "/", and not a name lacking the leading "/".
TEST(EmbeddedFileTable, HoldsEveryFileOfTheFolderAndNothingElse) {
    const desk::EmbeddedFileTable table = files_fixture::table();
    files_testing::expect_holds_folder_exactly(table, FIXTURE);
    for (const char* other : {"", "/", "/assets", "/assets/", "/docs", "/docs/", "index.html"})
        EXPECT_EQ(table.find(other), nullptr) << '"' << other << '"';
}

// Lookup compares keys exactly, through both `find` and `get`, so a change of case anywhere in the
// path misses.
TEST(EmbeddedFileTable, KeysDifferingInCaseAreDifferentKeys) {
    const desk::EmbeddedFileTable table = files_fixture::table();
    EXPECT_NE(table.find("/assets/app.js"), nullptr);
    EXPECT_EQ(table.find("/assets/App.js"), nullptr);
    EXPECT_EQ(table.find("/Assets/app.js"), nullptr);
    EXPECT_FALSE(table.get(desk::FileKey::from_path("assets/APP.JS")).has_value());
}

// Each `get` decodes into a fresh buffer. Flipping the first byte of `first` with `^= 0xff` leaves
// `second`, and a third `get`, equal to the file on disk.
TEST(EmbeddedFileTable, TwoGetsGiveTwoIndependentBuffers) {
    const desk::EmbeddedFileTable table = files_fixture::table();
    const desk::FileKey key = desk::FileKey::from_path("index.html");
    auto first = table.get(key);
    const auto second = table.get(key);
    ASSERT_TRUE(first && second);
    ASSERT_FALSE(first->empty());
    EXPECT_NE(first->data(), second->data());
    (*first)[0] ^= 0xff;
    EXPECT_EQ(*second, read_bytes(FIXTURE / "index.html"));
    EXPECT_EQ(*table.get(key), *second);
}

// 0x0b is 1011 in binary. Reading from the low bit, the first bit is 1 and the next three give 1 +
// 0·2 + 1·4 = 5, so the window is 2^(17+5) = 2^22 bytes, 4 MiB.
TEST(EmbeddedFileTable, EveryBodyIsOneStreamDeclaringA4MiBWindow) {
    // The stream's first bits: 1, then 22 - 17 = 5 in three bits.
    const desk::EmbeddedFileTable table = files_fixture::table();
    for (const desk::EmbeddedFile& entry : table.files().entries) {
        ASSERT_GT(entry.body_size, 0u) << entry.key();
        EXPECT_EQ(entry.body()[0] & 0x0f, 0x0b) << entry.key();
    }
}

// `get` must return nothing rather than a partial file. Length 0 through size − 1 each leave the
// stream unfinished, and each run gets a fresh `EditableTable`.
TEST(EmbeddedFileTable, TruncatedOrCorruptBodiesGiveNothing) {
    const desk::EmbeddedFileTable original = files_fixture::table();
    const desk::FileKey index = desk::FileKey::from_path("index.html");
    const auto stored = original.find("/index.html")->body();

    // Every cut of the stream ends before the stream does.
    for (std::size_t length = 0; length < stored.size(); ++length) {
        files_testing::EditableTable edited(original);
        edited.replace_body("/index.html", {stored.begin(), stored.begin() + length});
        EXPECT_FALSE(edited.table().get(index).has_value()) << "cut at " << length;
    }

    // A header asking for a window this decoder does not take, and bytes that are no stream.
    std::vector<std::uint8_t> bad_header(stored.begin(), stored.end());
    // Only the first byte changes, so the rest of the stream stays as stored.
    bad_header[0] = 0x11;
    for (auto& body : {bad_header, std::vector<std::uint8_t>(64, 0xff)}) {
        files_testing::EditableTable edited(original);
        edited.replace_body("/index.html", body);
        EXPECT_FALSE(edited.table().get(index).has_value());
        // The other files are unaffected.
        EXPECT_TRUE(edited.table().get(desk::FileKey::from_path("assets/app.js")).has_value());
    }
}

// `iterate` hands out the stored compressed bodies, not decoded ones, in the order of
// `files().entries`.
TEST(EmbeddedFileTable, IterateYieldsEveryStoredBodyInTableOrder) {
    const desk::EmbeddedFileTable table = files_fixture::table();
    const auto pairs = table.iterate();
    const auto entries = table.files().entries;
    ASSERT_EQ(pairs.size(), entries.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].key, entries[i].key());
        EXPECT_EQ(pairs[i].body.data(), entries[i].body_data); // the stored stream itself
        EXPECT_EQ(pairs[i].body.size(), entries[i].body_size);
    }
}

TEST(EmbeddedFileTable, ScriptHashesAreTheGlobalRecordsForEveryPage) {
    const desk::EmbeddedFileTable table = files_fixture::table();
    // "nowhere" is not in the table and still gets the one global record.
    for (const char* page : {"index.html", "docs/index.html", "nowhere"}) {
        const auto hashes = table.script_hashes(desk::FileKey::from_path(page));
        ASSERT_EQ(hashes.size(), 1u) << page;
        EXPECT_EQ(hashes[0].kind, desk::ScriptHashKind::Script);
        // SHA-256 of page_start.js, as `openssl dgst -sha256 -binary | base64` gives it.
        EXPECT_EQ(hashes[0].text(), "'sha256-utZYvkx9/H686ILtROiGyl7SXeDkgXF65y+IJC3IeII='");
    }
    // The fixture holds no per-page records, so the page table is empty, displacements included.
    EXPECT_TRUE(table.page_script_hashes().entries.empty());
    EXPECT_TRUE(table.page_script_hashes().displacements.empty());
}

// A copy, even used through the `FileProvider` base, finds the same entry pointer and decodes to
// the same bytes.
TEST(EmbeddedFileTable, CopiesReferToTheSameConstantData) {
    const desk::EmbeddedFileTable table = files_fixture::table();
    const auto boxed = std::make_unique<desk::EmbeddedFileTable>(table);
    const desk::FileProvider& provider = *boxed;
    EXPECT_EQ(boxed->find("/index.html"), table.find("/index.html"));
    EXPECT_EQ(provider.get(desk::FileKey::from_path("index.html")),
              table.get(desk::FileKey::from_path("index.html")));
}

} // namespace
