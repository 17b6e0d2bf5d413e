// From a requested URL to the path the file service looks up.
#include "platform/core/files/request_path.hpp"

#include <gtest/gtest.h>

namespace {

// One request: the URL as received and the path the file service should look up for it.
struct Case {
    const char* url;
    const char* path;
};

TEST(RequestPath, CutsDecodesAndTrimsTheUrlPath) {
    // The cases pin down these rules. The scheme and authority are dropped, and the path is cut at
    // the first "?" or "#", whichever comes first. A path that is empty or just "/" becomes
    // "index.html". Otherwise one leading and one trailing "/" are removed before decoding, which
    // is why "/assets/%2F" yields "assets//". Escapes are decoded once, so "%25%32%46" gives the
    // text "%2F". Malformed escapes are kept as written, and invalid UTF-8 becomes the replacement
    // character.
    const Case cases[] = {
        {"desk://localhost/", "index.html"},
        {"desk://localhost", "index.html"},
        {"desk://localhost?x=1", "index.html"},
        {"desk://localhost/#top", "index.html"},
        {"desk://localhost/index.html", "index.html"},
        {"desk://localhost/index.html?v=2#top", "index.html"},
        {"desk://localhost/index.html#a?b", "index.html"},
        {"desk://localhost/assets/app.js", "assets/app.js"},
        {"desk://localhost/assets/", "assets"},
        {"desk://localhost/assets//", "assets/"},
        {"desk://localhost//", ""},
        {"desk://localhost//assets/app.js", "/assets/app.js"},
        {"desk://localhost/assets%2Fapp.js", "assets/app.js"},
        {"desk://localhost/%2Fassets%2fapp.js", "/assets/app.js"},
        {"desk://localhost/assets/caf%C3%A9.txt", "assets/caf\xC3\xA9.txt"},
        {"desk://localhost/with%20space.txt", "with space.txt"},
        {"desk://localhost/%FF", "\xEF\xBF\xBD"},
        {"desk://localhost/caf%E9.txt", "caf\xEF\xBF\xBD.txt"},
        {"desk://localhost/100%", "100%"},
        {"desk://localhost/%zz%4", "%zz%4"},
        {"desk://localhost/%25%32%46", "%2F"},
        {"desk://localhost/assets/%2F", "assets//"},
        {"https://example.test/index.html", "index.html"},
        {"desk://user@localhost:8080/a.js", "a.js"},
        {"desk:/index.html", "index.html"},
        {"/assets/app.js", "assets/app.js"},
        {"assets/app.js", "assets/app.js"},
        {"", "index.html"},
    };
    // Failures print the URL, so the failing case can be told apart from the others.
    for (const Case& c : cases)
        EXPECT_EQ(desk::files::request_path(c.url), c.path) << c.url;
}

} // namespace
