// Where the session's named objects go: the runtime directory when it is private, otherwise a
// private directory of the user's own, never anything others may write.
#include "platform/linux/single_instance/session_directory.hpp"
#include "tests/single_instance/support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace {

using desk::single_instance::session_directory;
using single_instance_test::TempDir;

desk::Paths::Environment environment(std::map<std::string, std::string> variables) {
    return [variables](std::string_view name) -> std::optional<std::string> {
        auto found = variables.find(std::string(name));
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
}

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
