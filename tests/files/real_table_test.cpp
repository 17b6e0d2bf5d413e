// The table compiled into the host from the interface's build output.
#include "config/fichiers/fichiers.hpp"
#include "platform/core/files/serve.hpp"
#include "platform/linux/gtk/bridge_script.hpp"
#include "tests/files/table_testing.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <map>

namespace {

using files_testing::files_under;
using files_testing::read_bytes;

// The folder of the interface's build output. Every test below compares the compiled table against
// the files found there.
const std::filesystem::path DIST = DIST_DIR;

TEST(RealTable, HoldsEveryBuiltFileAndNothingElse) {
    // The table is checked for its entry document first, because every fallback in the file
    // service ends at that document.
    const desk::EmbeddedFileTable table = vd::table_fichiers_embarques();
    ASSERT_NE(table.find("/index.html"), nullptr);
    files_testing::expect_holds_folder_exactly(table, DIST);
    // None of these strings is a key: keys name files only and always begin with "/", so a bare
    // folder, the root and a relative name must all miss.
    for (const char* other : {"", "/", "/assets", "/assets/", "index.html"})
        EXPECT_EQ(table.find(other), nullptr) << '"' << other << '"';
}

// What the interface needs of each kind of file it is built from.
std::string expected_type(const std::string& key) {
    // Only the extensions listed here have their type checked. Both font extensions share one
    // type.
    static const std::map<std::string, std::string> BY_EXTENSION = {
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".woff", "application/font-woff"},
        {".woff2", "application/font-woff"},
        {".svg", "image/svg+xml"},
    };
    // extension() keeps the dot and only the last suffix: "/a/b.woff2" gives ".woff2", and a name
    // without a dot gives "", which is not in the map.
    const auto found = BY_EXTENSION.find(std::filesystem::path(key).extension().string());
    return found == BY_EXTENSION.end() ? "" : found->second;
}

TEST(RealTable, ServesEveryBuiltFileWithItsContentType) {
    const desk::EmbeddedFileTable table = vd::table_fichiers_embarques();
    for (const auto& [key, path] : files_under(DIST)) {
        const std::string type = expected_type(key);
        // Built files whose extension is not listed are skipped, so their content type goes
        // unchecked.
        if (type.empty())
            continue;
        // Each key already begins with "/", so appending it to the scheme and host gives a URL
        // whose path is exactly that key.
        const desk::files::Response response = desk::files::serve(table, "desk://localhost" + key);
        EXPECT_EQ(response.status, 200) << key;
        EXPECT_EQ(response.content_type, type) << key;
    }
    // A request for the bare root must come back as the entry document, with the very bytes stored
    // on disk.
    const desk::files::Response root = desk::files::serve(table, "desk://localhost/");
    EXPECT_EQ(root.content_type, "text/html");
    EXPECT_EQ(root.body, read_bytes(DIST / "index.html"));
}

TEST(RealTable, TheEntryDocumentLoadsTheScriptBundleAndStyleSheet) {
    const auto body = read_bytes(DIST / "index.html");
    const std::string document(body.begin(), body.end());
    const desk::EmbeddedFileTable table = vd::table_fichiers_embarques();
    std::size_t scripts = 0;
    std::size_t sheets = 0;
    // This loop walks the table's own entries rather than the folder, so it only sees what was
    // actually compiled in.
    for (const desk::EmbeddedFile& entry : table.files().entries) {
        const std::string key(entry.key());
        // Only the hashed entry bundles under "/assets/index-" are considered; other assets are
        // not required to appear in the document.
        if (!key.starts_with("/assets/index-"))
            continue;
        EXPECT_NE(document.find(key), std::string::npos) << key << " is not referenced";
        // Adding a bool counts 0 or 1, and the checks below require exactly one script and exactly
        // one style sheet.
        scripts += key.ends_with(".js");
        sheets += key.ends_with(".css");
    }
    EXPECT_EQ(scripts, 1u);
    EXPECT_EQ(sheets, 1u);
}

// The one global record: the hash source of the bridge's page script, exactly as the web view
// injects it into every page. The digest is taken here with GLib's SHA-256, not the generator's.
TEST(RealTable, TheOneScriptHashIsThatOfTheInjectedPageScript) {
    const std::string_view script = desk::gtk::bridge_script();
    // SHA-256 gives 32 bytes. digest_size goes in as the buffer size and comes back as the number
    // of bytes actually written.
    std::array<guint8, 32> digest{};
    gsize digest_size = digest.size();
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()),
                      static_cast<gssize>(script.size()));
    g_checksum_get_digest(checksum, digest.data(), &digest_size);
    g_checksum_free(checksum);
    // The base64 text is allocated by GLib, so it is copied into the std::string first and freed
    // right after.
    gchar* base64 = g_base64_encode(digest.data(), digest_size);
    const std::string expected = "'sha256-" + std::string(base64) + "'";
    g_free(base64);
    // 32 bytes take 44 base64 characters with padding, and adding the 8 characters of "'sha256-"
    // and the closing quote gives 53.
    ASSERT_EQ(expected.size(), 53u);

    // The three pages include a path that names no file: the record is global, so every page, even
    // a missing one, gets the same single hash.
    for (const char* page : {"index.html", "assets/anything.js", "nowhere"}) {
        const auto hashes =
            vd::table_fichiers_embarques().script_hashes(desk::FileKey::from_path(page));
        ASSERT_EQ(hashes.size(), 1u) << page;
        EXPECT_EQ(hashes[0].kind, desk::ScriptHashKind::Script);
        EXPECT_EQ(hashes[0].text(), expected);
    }
}

} // namespace
