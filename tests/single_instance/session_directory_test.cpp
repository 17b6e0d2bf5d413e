// Where the session's named objects go: the runtime directory when it is private, else the
// session's own runtime folder when it is the user's and private, otherwise (or when neither can
// hold them) a private directory of the user's own, never anything others may write or a link; each
// display gets a private folder of its own inside it, however launchers spell the display.
#include "platform/linux/single_instance/session_directory.hpp"
#include "tests/single_instance/support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

using desk::single_instance::display_key;
using desk::single_instance::MAX_SESSION_KEY;
using desk::single_instance::session_directory;
using desk::single_instance::session_folder_name;
using single_instance_test::environment;
using single_instance_test::TempDir;
using Variables = std::map<std::string, std::string>;

// `lstat` reports a link's own mode rather than its target's; 07777 keeps the permission, setuid,
// setgid and sticky bits.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Every path sits inside a fresh temporary directory, and none of them exists until a test creates
// it.
struct Scratch {
    TempDir dir;
    std::filesystem::path runtime = dir.path() / "runtime";
    std::filesystem::path cache = dir.path() / "cache";
    // Where the session's runtime folders are looked for in place of /run/user; empty.
    std::filesystem::path runtime_root = dir.path() / "run-user";
    // The per-user folder is named by effective uid, e.g. euid 1000 gives run-user/1000.
    std::filesystem::path session_runtime() const {
        return runtime_root / std::to_string(::geteuid());
    }
    // The variables every launch here has, with `more`.
    Variables variables(Variables more = {}) const {
        // `emplace` does not replace keys already in `more`, so a caller's own values for these
        // two variables win.
        more.emplace(desk::single_instance::RUNTIME_ROOT_VARIABLE, runtime_root.string());
        more.emplace("XDG_CACHE_HOME", cache.string());
        return more;
    }
    // The folder named after this host inside `XDG_CACHE_HOME`, used when no runtime folder
    // qualifies.
    std::filesystem::path fallback() const {
        return cache / session_folder_name(desk::single_instance::this_host_name());
    }
    // `create_directories` leaves the mode to the umask, so it is set to 0700 afterwards to make
    // the folder count as private.
    void make_runtime() const {
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
    }
};

// Without a display variable the private runtime folder itself is returned, with no subfolder.
TEST(SessionDirectory, UsesThePrivateRuntimeDirectory) {
    Scratch s;
    s.make_runtime();
    auto found =
        session_directory(environment(s.variables({{"XDG_RUNTIME_DIR", s.runtime.string()}})));
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, s.runtime);
}

TEST(DisplayKey, EverySpellingOfOneDisplayGivesOneKey) {
    const std::string runtime = "/run/user/1000";
    // Each group is one display as launchers spell it; no two groups share a key. What only
    // some launchers pass on (the session's name) changes nothing.
    const std::vector<std::vector<Variables>> displays = {
        {{{"DISPLAY", ":0"}},
         {{"DISPLAY", ":0.0"}},
         {{"DISPLAY", ":0.1"}},
         {{"DISPLAY", "unix:0"}},
         {{"DISPLAY", "unix/:0"}},
         {{"DISPLAY", ":0"}, {"XDG_SESSION_ID", "2"}},
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}},
        {{{"DISPLAY", ":1"}}, {{"DISPLAY", ":1.0"}, {"XDG_SESSION_ID", "c3"}}},
        {{{"DISPLAY", ":10"}}},
        {{{"DISPLAY", "localhost:10.0"}},
         {{"DISPLAY", "localhost:10"}},
         {{"DISPLAY", "LocalHost:10.0"}},
         {{"DISPLAY", "tcp/localhost:10"}}},
        {{{"DISPLAY", "other.example:0"}}},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", runtime}},
         {{"WAYLAND_DISPLAY", runtime + "/wayland-0"}, {"XDG_RUNTIME_DIR", runtime}},
         {{"WAYLAND_DISPLAY", runtime + "/./wayland-0"}, {"XDG_RUNTIME_DIR", runtime + "/"}}},
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", runtime}}},
        {{{"WAYLAND_DISPLAY", "/elsewhere/wayland-0"}, {"XDG_RUNTIME_DIR", runtime}}},
    };
    // Keys of the groups seen so far, used to catch two displays that share a key.
    std::set<std::string> keys;
    for (const auto& spellings : displays) {
        std::optional<std::string> key;
        for (const auto& variables : spellings) {
            SCOPED_TRACE(testing::PrintToString(variables));
            auto found = display_key(environment(variables));
            ASSERT_TRUE(found);
            // The first spelling of a group sets the key, and every other spelling must match it.
            if (!key)
                key = found;
            EXPECT_EQ(found, key);
        }
        // `insert` yields false when an earlier group already produced this key.
        EXPECT_TRUE(keys.insert(*key).second) << *key << " is another display's key too";
    }
    // Without a non-empty display there is no key, even when a session id is set.
    for (const auto& variables :
         {Variables{}, Variables{{"DISPLAY", ""}}, Variables{{"XDG_SESSION_ID", "2"}}}) {
        SCOPED_TRACE(testing::PrintToString(variables));
        EXPECT_EQ(display_key(environment(variables)), std::nullopt);
    }
}

TEST(SessionDirectory, FolderNamesStayApartInsideAndShort) {
    // Keys a display's name could give, odd ones included: none may lead out of the user's
    // folder, name it, or meet another's folder.
    const std::string keys[] = {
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
    std::set<std::string> names;
    for (const auto& key : keys) {
        SCOPED_TRACE(testing::PrintToString(key));
        const auto name = session_folder_name(key);
        // A name equal to its own filename has no '/' in it, so it names a single entry inside the
        // parent.
        EXPECT_EQ(std::filesystem::path(name).filename(), name);
        // The bound is the prefix plus `MAX_SESSION_KEY`, so keys longer than that, such as the
        // 4096-character ones, must be shortened and still stay apart from the key of exactly
        // `MAX_SESSION_KEY` characters.
        EXPECT_LE(name.size(), std::string_view("desk-session-").size() + MAX_SESSION_KEY);
        // Keys that differ only in case or in how a slash is spelled, such as "c1" and "C1", or
        // "a/b", "a_b" and "a%2Fb", must give different names.
        EXPECT_TRUE(names.insert(name).second) << "shared with another key";
        // The same key must give the same name again, or a later launch would not find the folder.
        EXPECT_EQ(session_folder_name(key), name);
    }
}

TEST(SessionDirectory, EachDisplayHasAPrivateFolderOfItsOwn) {
    Scratch s;
    s.make_runtime();
    std::set<std::filesystem::path> folders;
    for (const char* display : {":0", ":1", "localhost:10.0", "../..", "/"}) {
        SCOPED_TRACE(display);
        const auto variables = environment(
            s.variables({{"XDG_RUNTIME_DIR", s.runtime.string()}, {"DISPLAY", display}}));
        auto found = session_directory(variables);
        ASSERT_TRUE(found) << found.error();
        // Even displays such as "../.." or "/" get a folder directly inside the runtime folder.
        EXPECT_EQ(found->parent_path(), s.runtime);
        EXPECT_EQ(mode_of(*found), 0700u);
        EXPECT_TRUE(folders.insert(*found).second) << "shared with another display";
        // The second call meets the folder already made and must accept it unchanged.
        EXPECT_EQ(session_directory(variables), found); // found again by the next launch
    }

    // Without a display (unset or empty), the user's folder is the one session, as before.
    for (const auto& variables :
         {Variables{{"XDG_RUNTIME_DIR", s.runtime.string()}},
          Variables{
              {"XDG_RUNTIME_DIR", s.runtime.string()}, {"DISPLAY", ""}, {"XDG_SESSION_ID", "2"}}}) {
        // With no display the result is the runtime folder itself, whatever the session id.
        EXPECT_EQ(session_directory(environment(s.variables(variables))), s.runtime);
    }

    // The fallback folder is divided the same way.
    auto fallback = session_directory(environment(s.variables({{"DISPLAY", ":0"}})));
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(fallback->parent_path(), s.fallback());
    EXPECT_EQ(mode_of(*fallback), 0700u);
}

// What may stand at a folder's place that the guard must not use.
enum class Obstacle { LinkToTmp, LinkToOwnDirectory, File, OtherUsersDirectory };

// Each obstacle is made at `at` itself; the link case also makes a private directory at `at` +
// "-target" for the link to point to.
void put(Obstacle obstacle, const std::filesystem::path& at) {
    const auto target = at.string() + "-target";
    switch (obstacle) {
    case Obstacle::LinkToTmp:
        std::filesystem::create_directory_symlink("/tmp", at);
        break;
    case Obstacle::LinkToOwnDirectory:
        std::filesystem::create_directory(target);
        ::chmod(target.c_str(), 0700);
        std::filesystem::create_directory_symlink(target, at);
        break;
    case Obstacle::File:
        std::ofstream(at) << "x";
        break;
    case Obstacle::OtherUsersDirectory:
        std::filesystem::create_directory(at);
        ::chmod(at.c_str(), 0700);
        // Giving the folder away needs root, which is why callers skip this case for other users.
        ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
        break;
    }
}

// In every case the blocked name is refused and the same name with "~1" appended is made, owned by
// the user with mode 0700.
TEST(SessionDirectory, AFolderThatIsNotTheUsersOwnGivesWayToASafeOne) {
    struct Case {
        const char* what;
        Obstacle obstacle;
        bool display_folder; // the display's folder in the runtime folder, else the fallback
    };
    const Case cases[] = {
        {"display folder linked to /tmp", Obstacle::LinkToTmp, true},
        {"display folder linked to one of the user's", Obstacle::LinkToOwnDirectory, true},
        {"display folder is a file", Obstacle::File, true},
        {"display folder is another user's", Obstacle::OtherUsersDirectory, true},
        {"fallback linked to /tmp", Obstacle::LinkToTmp, false},
        {"fallback is another user's", Obstacle::OtherUsersDirectory, false},
    };
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // These cases are only skipped, so the ones that can run still do.
        if (c.obstacle == Obstacle::OtherUsersDirectory && ::geteuid() != 0) {
            skipped = true;
            continue;
        }
        Scratch s;
        Variables variables = s.variables();
        std::filesystem::path refused;
        if (c.display_folder) {
            s.make_runtime();
            variables["XDG_RUNTIME_DIR"] = s.runtime.string();
            variables["DISPLAY"] = ":0";
            // The refused path is worked out as the service does it: the runtime folder, then the
            // folder name of the display's key.
            refused = s.runtime / session_folder_name(*display_key(environment(variables)));
        } else {
            std::filesystem::create_directories(s.cache);
            refused = s.fallback();
        }
        put(c.obstacle, refused);

        auto found = session_directory(environment(variables));
        ASSERT_TRUE(found) << found.error();
        // "~1" is the first alternative tried after the plain name.
        EXPECT_EQ(*found, refused.string() + "~1");
        struct stat info {};
        ASSERT_EQ(::lstat(found->c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        // Every later launch settles on the same folder.
        EXPECT_EQ(session_directory(environment(variables)), found);
    }
    // The skip is reported after the loop, so the other cases have already been checked.
    if (skipped)
        GTEST_SKIP() << "the cases of another user's folder need root to give a folder away";
}

// Once every name it may try is blocked, the search moves to the cache folder, and when that is
// blocked too, it fails with an error naming both places.
TEST(SessionDirectory, ARuntimeFolderThatHoldsNothingGivesWayToTheCacheThenToNothing) {
    Scratch s;
    s.make_runtime();
    const auto variables =
        environment(s.variables({{"XDG_RUNTIME_DIR", s.runtime.string()}, {"DISPLAY", ":0"}}));
    const auto block = [](const std::filesystem::path& name) {
        // Blocks the plain name and each numbered one: were `PRIVATE_FOLDER_TRIES` 3, the files
        // would be name, name~1 and name~2.
        for (int n = 0; n < desk::single_instance::PRIVATE_FOLDER_TRIES; ++n)
            put(Obstacle::File, n == 0 ? name.string() : name.string() + "~" + std::to_string(n));
    };
    const auto folder = session_folder_name(*display_key(variables));
    block(s.runtime / folder);
    auto found = session_directory(variables);
    ASSERT_TRUE(found) << found.error();
    // The fallback folder is divided by display too, so the same folder name appears under it.
    EXPECT_EQ(*found, s.fallback() / folder);

    // The cache is emptied and the fallback folder is made anew, so the next files block exactly
    // the display's names inside it.
    std::filesystem::remove_all(s.cache);
    std::filesystem::create_directories(s.fallback());
    block(s.fallback() / folder);
    found = session_directory(variables);
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().find("is not a directory of this user's"), std::string::npos)
        << found.error();
    // The error mentions both the runtime folder and the cache, so both refusals are reported.
    EXPECT_NE(found.error().find(s.runtime.string()), std::string::npos) << found.error();
    EXPECT_NE(found.error().find(s.cache.string()), std::string::npos) << found.error();
}

// What the session's runtime folder (the one /run/user holds for this user) is like.
enum class Session { Missing, Private, Loose, Shared, Link, File, OtherUsers };

TEST(SessionDirectory, ChoosesTheRuntimeFolderElseTheSessionsElseTheCache) {
    enum class Chosen { Runtime, Session, Cache };
    struct Case {
        const char* what;
        std::optional<mode_t> runtime; // $XDG_RUNTIME_DIR and its mode; nothing: unset
        Session session;
        Chosen chosen;
    };
    // The runtime variable counts only when it names a 0700 folder; the session folder only when
    // it is a real 0700 directory of this user; otherwise the cache is used.
    const Case cases[] = {
        {"the variable names a private folder", 0700, Session::Private, Chosen::Runtime},
        {"the variable alone", 0700, Session::Missing, Chosen::Runtime},
        {"no variable: the session's folder", std::nullopt, Session::Private, Chosen::Session},
        {"a loose variable: the session's folder", 0755, Session::Private, Chosen::Session},
        {"no variable, no session folder", std::nullopt, Session::Missing, Chosen::Cache},
        {"session folder readable by the group", std::nullopt, Session::Loose, Chosen::Cache},
        {"session folder shared with everyone", std::nullopt, Session::Shared, Chosen::Cache},
        {"session folder a link to a private one", std::nullopt, Session::Link, Chosen::Cache},
        {"session folder a file", std::nullopt, Session::File, Chosen::Cache},
        {"session folder another user's", std::nullopt, Session::OtherUsers, Chosen::Cache},
        {"a loose variable, no session folder", 0750, Session::Missing, Chosen::Cache},
    };
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.session == Session::OtherUsers && ::geteuid() != 0) {
            skipped = true;
            continue;
        }
        Scratch s;
        Variables variables = s.variables();
        if (c.runtime) {
            s.make_runtime();
            ::chmod(s.runtime.c_str(), *c.runtime);
            variables["XDG_RUNTIME_DIR"] = s.runtime.string();
        }
        const auto session = s.session_runtime();
        // The root exists in every case, so only the per-user folder inside it varies.
        std::filesystem::create_directories(s.runtime_root);
        switch (c.session) {
        case Session::Missing:
            break;
        case Session::Private:
        case Session::Loose:
        case Session::Shared:
        case Session::OtherUsers:
            std::filesystem::create_directory(session);
            ::chmod(session.c_str(), c.session == Session::Loose    ? 0750
                                     : c.session == Session::Shared ? 01777
                                                                    : 0700);
            if (c.session == Session::OtherUsers) {
                ASSERT_EQ(::chown(session.c_str(), 65534, 65534), 0);
            }
            break;
        case Session::Link:
            put(Obstacle::LinkToOwnDirectory, session);
            break;
        case Session::File:
            put(Obstacle::File, session);
            break;
        }
        const auto expected = c.chosen == Chosen::Runtime   ? s.runtime
                              : c.chosen == Chosen::Session ? session
                                                            : s.fallback();
        auto found = session_directory(environment(variables));
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(*found, expected);
        // Whichever folder is chosen, no group or other permission bits may remain.
        EXPECT_EQ(mode_of(*found) & 077, 0u);
    }
    if (skipped)
        GTEST_SKIP() << "the case of another user's folder needs root to give a folder away";
}

TEST(SessionDirectory, FallsBackToAPrivateDirectoryOfTheUsersOwn) {
    struct Case {
        const char* why;
        std::optional<mode_t> runtime_mode; // nothing: the runtime directory does not exist
        bool set_runtime;
        const char* runtime_value; // overrides the path when set
    };
    // The runtime variable is unset, empty, relative, names a missing folder, or names a folder
    // others can read; every case must fall back.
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
        Variables variables = s.variables();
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
    // Without `XDG_CACHE_HOME` the fallback is found under `HOME`/.cache; the root path exists
    // nowhere, so there is no session folder.
    const auto variables =
        environment({{"HOME", home.string()},
                     {desk::single_instance::RUNTIME_ROOT_VARIABLE, s.runtime_root.string()}});
    auto found = session_directory(variables);
    ASSERT_TRUE(found) << found.error();
    // The returned folder is the host's folder inside .cache.
    EXPECT_EQ(found->parent_path(), home / ".cache");

    ::chmod(found->c_str(), 0777);
    // A folder found loose, here 0777, is tightened back to 0700 rather than refused.
    auto again = session_directory(variables);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(mode_of(*again), 0700u);
}

} // namespace
