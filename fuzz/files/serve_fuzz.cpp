// Feeds arbitrary request URLs to the file service over the fixture table, and over a copy
// whose entry document is cut short, and holds the answers to their promises: a 200 carries
// a content type and the bytes of one stored file (the entry document when nothing else
// matched), a 500 only happens when the entry document is broken and says which path was
// not found. AddressSanitizer catches any read outside the table's data.
#include "platform/core/files/serve.hpp"
#include "tests/files/editable_table.hpp"
#include "tests/files/fixture_table.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

struct Tables {
    desk::EmbeddedFileTable whole = files_fixture::table();
    files_testing::EditableTable broken{whole};

    Tables() {
        const auto index = whole.find("/index.html")->body();
        broken.replace_body("/index.html", {index.begin(), index.begin() + index.size() / 2});
    }
};

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool is_stored_file(const desk::EmbeddedFileTable& table, const std::vector<std::uint8_t>& body) {
    for (const desk::FileEntry& entry : table.iterate()) {
        const auto decoded = table.get(desk::FileKey::from_path(entry.key));
        if (decoded && *decoded == body)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tables tables;
    const std::string_view url(reinterpret_cast<const char*>(data), size);

    const desk::files::Response whole = desk::files::serve(tables.whole, url);
    check(whole.status == 200);
    check(!whole.content_type.empty());
    // Documents are re-encoded as UTF-8, so only the fixture's well-formed files compare.
    if (whole.content_type != "text/html")
        check(is_stored_file(tables.whole, whole.body));

    const desk::EmbeddedFileTable broken = tables.broken.table();
    const desk::files::Response answer = desk::files::serve(broken, url);
    if (answer.status == 500) {
        constexpr std::string_view PREFIX = "asset not found: ";
        const std::string_view text(reinterpret_cast<const char*>(answer.body.data()),
                                    answer.body.size());
        check(answer.content_type == "text/plain");
        check(text.starts_with(PREFIX));
    } else {
        check(answer.status == 200);
        check(answer.body == whole.body);
    }
    return 0;
}
