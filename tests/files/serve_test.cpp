// Serving requests from the fixture table: fallbacks, content types, documents, log records.
#include "platform/core/files/serve.hpp"
#include "platform/core/log/log.hpp"
#include "tests/files/editable_table.hpp"
#include "tests/files/fixture_table.hpp"
#include "tests/files/table_testing.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using desk::files::Response;
using files_testing::read_bytes;

// The folder the fixture table was generated from. Every expected body is read straight from it.
const std::filesystem::path FIXTURE = FIXTURE_DIR;

// Owns copies of a log record's level, target and message, so they can still be checked after the
// log call has returned.
struct Captured {
    desk::log::Level level;
    std::string target;
    std::string message;
};

// Collects every record it receives. The mutex lets log and take be used from different threads
// without racing on the list.
class CapturingLogger final : public desk::log::Logger {
  public:
    void log(const desk::log::Record& record) override {
        std::lock_guard lock(mutex_);
        records_.push_back({record.level, std::string(record.target), std::string(record.message)});
    }
    std::vector<Captured> take() {
        std::lock_guard lock(mutex_);
        // Swapping in an empty list hands back everything collected so far and clears it, so each
        // case sees only its own records.
        return std::exchange(records_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<Captured> records_;
};

class Serve : public testing::Test {
  protected:
    // The capturing logger is installed globally, and Trace is allowed so that the DEBUG records
    // of the fallback chain reach it.
    void SetUp() override {
        desk::log::set_logger(logger_);
        desk::log::set_max_level(desk::log::LevelFilter::Trace);
    }
    void TearDown() override {
        // The global logger and level are restored, so later tests neither log into this fixture's
        // logger nor pay for logging.
        desk::log::set_logger(nullptr);
        desk::log::set_max_level(desk::log::LevelFilter::Off);
    }
    // Held by shared_ptr because set_logger is given this pointer and the test keeps reading from
    // the same object.
    std::shared_ptr<CapturingLogger> logger_ = std::make_shared<CapturingLogger>();
};

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

struct Case {
    const char* url;
    const char* file; // the fixture file whose bytes are served
    const char* type;
    // An exact hit logs nothing. The count grows with each candidate that is missed: 1 when the
    // ".html" file is found, 2 for "/index.html", 3 when only the entry document is left.
    int misses; // DEBUG records of the fallback chain
};

TEST_F(Serve, AnswersEachRequestWithItsFileOrTheEntryDocument) {
    // Tracing one case: "/docs" is not a file and "docs.html" is not either, so the service logs
    // two misses and serves "docs/index.html". Doubled separators, "." components and a trailing
    // "/" are normalised to the same file. Mismatched case, ".." and a drive-like prefix are not,
    // so those requests fall through to the entry document. A file with no extension is sent as
    // text/html, and ".json" as application/json.
    const Case cases[] = {
        {"desk://localhost/", "index.html", "text/html", 0},
        {"desk://localhost", "index.html", "text/html", 0},
        {"desk://localhost/index.html?x=1#top", "index.html", "text/html", 0},
        {"desk://localhost/index.html#frag", "index.html", "text/html", 0},
        {"desk://localhost/assets/app.js", "assets/app.js", "text/javascript", 0},
        {"desk://localhost/assets/app.js?v=3", "assets/app.js", "text/javascript", 0},
        {"desk://localhost/assets/style.css", "assets/style.css", "text/css", 0},
        {"desk://localhost/assets/pixel.png", "assets/pixel.png", "image/png", 0},
        {"desk://localhost/assets/font.woff2", "assets/font.woff2", "application/font-woff", 0},
        {"desk://localhost/assets/font.woff", "assets/font.woff", "application/font-woff", 0},
        {"desk://localhost/assets/logo.svg", "assets/logo.svg", "image/svg+xml", 0},
        {"desk://localhost/assets/data.json", "assets/data.json", "application/json", 0},
        {"desk://localhost/assets/README", "assets/README", "text/html", 0},
        {"desk://localhost/assets/empty.txt", "assets/empty.txt", "text/plain", 0},
        {"desk://localhost/assets/caf%C3%A9.txt", "assets/café.txt", "text/plain", 0},
        {"desk://localhost/assets/with%20space.txt", "assets/with space.txt", "text/plain", 0},
        // Separators: encoded, doubled, "." components, a trailing "/".
        {"desk://localhost/assets%2Fapp.js", "assets/app.js", "text/javascript", 0},
        {"desk://localhost/assets//app.js", "assets/app.js", "text/javascript", 0},
        {"desk://localhost/assets/./app.js", "assets/app.js", "text/javascript", 0},
        {"desk://localhost/./assets/app.js/", "assets/app.js", "text/javascript", 0},
        {"desk://localhost//assets/app.js", "assets/app.js", "text/javascript", 0},
        // The fallbacks: ".html", then "/index.html", then the entry document.
        {"desk://localhost/about", "about.html", "text/html", 1},
        {"desk://localhost/docs", "docs/index.html", "text/html", 2},
        {"desk://localhost/docs/", "docs/index.html", "text/html", 2},
        {"desk://localhost//", "index.html", "text/html", 2},
        {"desk://localhost/assets/", "index.html", "text/html", 3},
        {"desk://localhost/nowhere/deep/page", "index.html", "text/html", 3},
        {"desk://localhost/assets/App.js", "index.html", "text/html", 3},
        {"desk://localhost/INDEX.HTML", "index.html", "text/html", 3},
        {"desk://localhost/assets/../assets/app.js", "index.html", "text/html", 3},
        {"desk://localhost/../index.html", "index.html", "text/html", 3},
        {"desk://localhost/%FF", "index.html", "text/html", 3},
        {"desk://localhost///index.html", "index.html", "text/html", 3},
        {"desk://localhost/C:/index.html", "index.html", "text/html", 3},
        // The type follows the requested path: a missing ".svg" gets the entry document as one.
        {"desk://localhost/missing.svg", "index.html", "image/svg+xml", 3},
        {"desk://localhost/missing.js", "index.html", "text/html", 3},
    };
    const desk::EmbeddedFileTable table = files_fixture::table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Every case answers 200, including those that fall all the way back to the entry
        // document.
        const Response response = desk::files::serve(table, c.url);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.content_type, c.type);
        EXPECT_EQ(response.body, read_bytes(FIXTURE / c.file));
        const auto records = logger_->take();
        // The number of records must equal the misses, and each one must be a DEBUG record under
        // the "desk::files" target.
        EXPECT_EQ(records.size(), static_cast<std::size_t>(c.misses));
        for (const Captured& record : records) {
            EXPECT_EQ(record.level, desk::log::Level::Debug);
            EXPECT_EQ(record.target, "desk::files");
        }
    }
}

// "/assets/" reduces to the path "assets", and the three records walk through every fallback in
// order before the entry document is served.
TEST_F(Serve, EachFallbackRecordNamesThePathAndWhatIsTriedNext) {
    desk::files::serve(files_fixture::table(), "desk://localhost/assets/");
    const auto records = logger_->take();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "asset assets not found; fallback to assets.html");
    EXPECT_EQ(records[1].message, "asset assets not found; fallback to assets/index.html");
    EXPECT_EQ(records[2].message, "asset assets not found; fallback to index.html");
}

TEST_F(Serve, DocumentsAreSentAsUtf8WithReplacementCharacters) {
    const Response response =
        desk::files::serve(files_fixture::table(), "desk://localhost/broken.html");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    // The invalid byte after "caf" is replaced by the three-byte replacement character, while the
    // valid two-byte sequence after "cr" passes through unchanged.
    EXPECT_EQ(text_of(response.body), "<p>caf\xEF\xBF\xBD cr\xC3\xA8me</p>\n");
    // Only documents are read as text: other files are sent as they are.
    EXPECT_EQ(desk::files::serve(files_fixture::table(), "desk://localhost/assets/pixel.png").body,
              read_bytes(FIXTURE / "assets/pixel.png"));
}

TEST_F(Serve, ABrokenEntryDocumentLeavesUnknownPathsWithA500) {
    // The editable copy lets one stored body be swapped while the rest of the fixture table stays
    // as generated.
    files_testing::EditableTable edited(files_fixture::table());
    const auto stored = files_fixture::table().find("/index.html")->body();
    // Cutting the last stored byte leaves an entry document that no longer decodes, so the final
    // fallback has nothing it can serve.
    edited.replace_body("/index.html", {stored.begin(), stored.end() - 1});
    const desk::EmbeddedFileTable table = edited.table();

    const Response missing = desk::files::serve(table, "desk://localhost/nowhere");
    // With no document to fall back on, the answer is a plain-text 500 that names the requested
    // path.
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(missing.content_type, "text/plain");
    EXPECT_EQ(text_of(missing.body), "asset not found: nowhere");
    auto records = logger_->take();
    // The three DEBUG misses are followed by one ERROR record that carries the same text as the
    // response body.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records.back().level, desk::log::Level::Error);
    EXPECT_EQ(records.back().target, "desk::files");
    EXPECT_EQ(records.back().message, "asset not found: nowhere");

    const Response root = desk::files::serve(table, "desk://localhost/");
    EXPECT_EQ(root.status, 500);
    // The root maps straight to "index.html", so the error names that file rather than the URL.
    EXPECT_EQ(text_of(root.body), "asset not found: index.html");
    // The records of the root request are discarded so the last check sees only the script
    // request.
    logger_->take();

    // Files that decode are still served.
    const Response script = desk::files::serve(table, "desk://localhost/assets/app.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.body, read_bytes(FIXTURE / "assets/app.js"));
    // A file that is found directly and decodes adds no record at all.
    EXPECT_TRUE(logger_->take().empty());
}

TEST_F(Serve, NothingIsLoggedBelowTheMaximumLevel) {
    // Info is stricter than the DEBUG level of the fallback records, so a full fallback chain
    // leaves nothing in the logger.
    desk::log::set_max_level(desk::log::LevelFilter::Info);
    desk::files::serve(files_fixture::table(), "desk://localhost/nowhere");
    EXPECT_TRUE(logger_->take().empty());
}

} // namespace
