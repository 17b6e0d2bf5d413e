// Where the session's named objects go: the runtime directory when it is private, otherwise a
// private directory of the user's own, never anything others may write; a named session gets a
// private folder of its own inside it, whatever its name holds.
#include "platform/linux/single_instance/session_directory.hpp"
#include "tests/single_instance/support.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace {

using desk::single_instance::MAX_SESSION_KEY;
using desk::single_instance::session_directory;
using single_instance_test::environment;
using single_instance_test::TempDir;

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

struct Scratch {
    TempDir dir;
    std::filesystem::path runtime = dir.path() / "runtime";
    std::filesystem::path cache = dir.path() / "cache";
    std::filesystem::path fallback() const {
        char host[256] = {};
        ::gethostname(host, sizeof(host) - 1);
        return cache / (std::string("desk-session-") + host);
    }
};

TEST(SessionDirectory, UsesThePrivateRuntimeDirectory) {
    Scratch s;
    std::filesystem::create_directory(s.runtime);
    ::chmod(s.runtime.c_str(), 0700);
    auto found = session_directory(environment(
        {{"XDG_RUNTIME_DIR", s.runtime.string()}, {"XDG_CACHE_HOME", s.cache.string()}}));
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, s.runtime);
}

TEST(SessionDirectory, EachNamedSessionHasAPrivateFolderOfItsOwn) {
    // Names a session could carry, odd ones included: none may lead out of the user's folder,
    // name it, or meet another's folder.
    const std::string names[] = {
        "2",
        "c1",
        "C1",
        "-",
        "_",
        ".",
        "..",
        "../..",
        "/",
        "a/b",
        "a_b",
        "a%2Fb",
        "%2F",
        "~",
        "x\xff",
        "sp ace",
        "\n",
        "../../etc",
        std::string(MAX_SESSION_KEY, 'k'),
        std::string(MAX_SESSION_KEY + 1, 'k'),
        std::string(4096, '/'),
        std::string(4096, '.'),
    };
    Scratch s;
    std::filesystem::create_directory(s.runtime);
    ::chmod(s.runtime.c_str(), 0700);
    std::set<std::filesystem::path> folders;
    for (const auto& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        auto found = session_directory(
            environment({{"XDG_RUNTIME_DIR", s.runtime.string()}, {"XDG_SESSION_ID", name}}));
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(found->parent_path(), s.runtime);
        EXPECT_EQ(mode_of(*found), 0700u);
        // Short enough that a socket named after the hidden window still fits beside it.
        EXPECT_LE(found->filename().string().size(),
                  std::string_view("desk-session-").size() + MAX_SESSION_KEY);
        EXPECT_TRUE(folders.insert(*found).second) << "shared with another session";
        // The same name finds the same folder again.
        EXPECT_EQ(session_directory(environment(
                      {{"XDG_RUNTIME_DIR", s.runtime.string()}, {"XDG_SESSION_ID", name}})),
                  found);
    }

    // Without a name (unset or empty), the user's folder is the one session, as before.
    for (const auto& variables :
         {std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", s.runtime.string()}},
          std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", s.runtime.string()},
                                             {"XDG_SESSION_ID", ""}}}) {
        EXPECT_EQ(session_directory(environment(variables)), s.runtime);
    }

    // The fallback folder is divided the same way.
    auto fallback = session_directory(
        environment({{"XDG_CACHE_HOME", s.cache.string()}, {"XDG_SESSION_ID", "../2"}}));
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(fallback->parent_path(), s.fallback());
    EXPECT_EQ(mode_of(*fallback), 0700u);
}

TEST(SessionDirectory, RefusesASessionFolderThatIsALink) {
    Scratch s;
    std::filesystem::create_directory(s.runtime);
    ::chmod(s.runtime.c_str(), 0700);
    std::filesystem::create_directory_symlink(
        "/tmp", s.runtime / desk::single_instance::session_folder_name("2"));
    EXPECT_FALSE(session_directory(
        environment({{"XDG_RUNTIME_DIR", s.runtime.string()}, {"XDG_SESSION_ID", "2"}})));
}

TEST(SessionDirectory, FallsBackToAPrivateDirectoryOfTheUsersOwn) {
    struct Case {
        const char* why;
        std::optional<mode_t> runtime_mode; // nothing: the runtime directory does not exist
        bool set_runtime;
        const char* runtime_value; // overrides the path when set
    };
    const Case cases[] = {
        {"unset", std::nullopt, false, nullptr},
        {"empty", std::nullopt, true, ""},
        {"relative", std::nullopt, true, "run/user"},
        {"missing", std::nullopt, true, nullptr},
        {"shared with everyone", 01777, true, nullptr},
        {"readable by the group", 0750, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Scratch s;
        std::map<std::string, std::string> variables{{"XDG_CACHE_HOME", s.cache.string()}};
        if (c.runtime_mode) {
            std::filesystem::create_directory(s.runtime);
            ::chmod(s.runtime.c_str(), *c.runtime_mode);
        }
        if (c.set_runtime)
            variables["XDG_RUNTIME_DIR"] = c.runtime_value ? c.runtime_value : s.runtime.string();
        auto found = session_directory(environment(variables));
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(*found, s.fallback());
        EXPECT_EQ(mode_of(*found), 0700u);
    }
}

TEST(SessionDirectory, FallbackUnderHomeAndTightenedWhenLoose) {
    Scratch s;
    const auto home = s.dir.path() / "home";
    std::filesystem::create_directories(home / ".cache");
    auto found = session_directory(environment({{"HOME", home.string()}}));
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->parent_path(), home / ".cache");

    ::chmod(found->c_str(), 0777);
    auto again = session_directory(environment({{"HOME", home.string()}}));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(mode_of(*again), 0700u);
}

TEST(SessionDirectory, RefusesAFallbackThatIsALink) {
    Scratch s;
    std::filesystem::create_directories(s.cache);
    std::filesystem::create_directory_symlink("/tmp", s.fallback());
    auto found = session_directory(environment({{"XDG_CACHE_HOME", s.cache.string()}}));
    EXPECT_FALSE(found);
}

} // namespace
