// Forming a FileKey from a relative path by Windows path rules.
#include "platform/core/files/file_key.hpp"

#include <gtest/gtest.h>

namespace {

// One input path and the exact key string it must give.
struct Case {
    const char* path;
    const char* key;
};

// "/" and "\\" both separate, repeated separators, "." segments and a trailing separator vanish,
// and ".." and "..." stay as names. Case, bytes and a trailing "." are kept: "assets/\\/app.js"
// gives "/assets/app.js".
TEST(FileKey, FormsKeysByWindowsPathRules) {
    const Case cases[] = {
        {"index.html", "/index.html"},
        {"/index.html", "/index.html"},
        {"\\index.html", "/index.html"},
        {"assets\\index-BGLJYoPM.js", "/assets/index-BGLJYoPM.js"},
        {"assets/index-BGLJYoPM.js", "/assets/index-BGLJYoPM.js"},
        {"", "/"},
        {"/", "/"},
        {"\\", "/"},
        {".", "/"},
        {"assets/", "/assets"},
        {"assets//app.js", "/assets/app.js"},
        {"assets/./app.js", "/assets/app.js"},
        {"./assets/app.js", "/assets/app.js"},
        {"assets/\\/app.js", "/assets/app.js"},
        {"..", "/.."},
        {"../index.html", "/../index.html"},
        {"assets/../index.html", "/assets/../index.html"},
        {"Assets/App.JS", "/Assets/App.JS"},
        {"caf\xC3\xA9.txt", "/caf\xC3\xA9.txt"},
        {"with space.txt", "/with space.txt"},
        {"...", "/..."},
        {"index.html.", "/index.html."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desk::FileKey::from_path(c.path).str(), c.key) << '"' << c.path << '"';
}

TEST(FileKey, DriveAndNetworkPathsNeverGiveARelativeKey) {
    // Every key of a table begins with one "/" followed by a name; these must not.
    for (const char* path :
         {"C:", "C:/index.html", "c:\\index.html", "C:index.html", "//index.html",
          "\\\\server\\share\\index.html", "//assets/app.js", "\\\\?\\C:\\index.html"}) {
        const std::string key(desk::FileKey::from_path(path).str());
        // A key counts as relative when it has at least two characters, "/" first and not "/"
        // second. "/" alone and keys beginning "//" pass this test.
        const bool relative_key = key.size() >= 2 && key[0] == '/' && key[1] != '/';
        EXPECT_FALSE(relative_key) << '"' << path << "\" gave \"" << key << '"';
    }
}

TEST(FileKey, ComparesByteForByte) {
    // Both paths reduce to "/a/b", so they are equal.
    EXPECT_EQ(desk::FileKey::from_path("a/b"), desk::FileKey::from_path("/a//b/"));
    EXPECT_NE(desk::FileKey::from_path("a/b"), desk::FileKey::from_path("a/B"));
}

} // namespace
