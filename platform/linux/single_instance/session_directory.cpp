#include "platform/linux/single_instance/session_directory.hpp"

#include "platform/core/files/siphash.hpp"
#include "platform/core/io/escaped_name.hpp"
#include "platform/core/process/os_error.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <vector>

namespace desk::single_instance {

namespace {

std::optional<std::string> variable(const Paths::Environment& environment, std::string_view name) {
    if (environment)
        return environment(name);
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// An absolute path from a variable, or nothing when it is unset, empty or relative (which the
// desktop's conventions say to ignore).
std::optional<std::filesystem::path> absolute_from(const Paths::Environment& environment,
                                                   std::string_view name) {
    auto value = variable(environment, name);
    if (!value || value->empty() || value->front() != '/')
        return std::nullopt;
    return std::filesystem::path(*value);
}

bool is_private_directory(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::expected<std::filesystem::path, std::string>
home_directory(const Paths::Environment& environment) {
    if (auto home = absolute_from(environment, "HOME"))
        return *home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return std::unexpected(std::string("the user's home folder is unknown"));
    return std::filesystem::path(found->pw_dir);
}

std::string host_name() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string text(name.data());
    for (char& c : text)
        if (c == '/')
            c = '_';
    return text;
}

// Makes `directory` if it is missing and checks that it is this user's alone. A directory of
// the user's with looser rights is tightened; anything else is refused, links included.
std::expected<void, std::string> make_private(const std::filesystem::path& directory) {
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("cannot create " + directory.string() + ": " +
                               process::last_os_error_text());
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0)
        return std::unexpected("cannot read " + directory.string() + ": " +
                               process::last_os_error_text());
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return std::unexpected(directory.string() + " is not a directory of this user's");
    if ((info.st_mode & 077) != 0 && ::chmod(directory.c_str(), 0700) != 0)
        return std::unexpected("cannot make " + directory.string() +
                               " private: " + process::last_os_error_text());
    return {};
}

// The folder for the user's named objects as a whole: the runtime directory when it is
// private, otherwise one of the user's own under the cache folder.
std::expected<std::filesystem::path, std::string>
user_directory(const Paths::Environment& environment) {
    if (auto runtime = absolute_from(environment, "XDG_RUNTIME_DIR")) {
        struct stat info {};
        if (::stat(runtime->c_str(), &info) == 0 && is_private_directory(info))
            return *runtime;
    }

    std::filesystem::path cache;
    if (auto configured = absolute_from(environment, "XDG_CACHE_HOME")) {
        cache = *configured;
    } else {
        auto home = home_directory(environment);
        if (!home)
            return std::unexpected(home.error());
        cache = *home / ".cache";
    }
    std::error_code ec;
    std::filesystem::create_directories(cache, ec);
    if (ec)
        return std::unexpected("cannot create " + cache.string() + ": " + ec.message());
    auto directory = cache / ("desk-session-" + host_name());
    if (auto made = make_private(directory); !made)
        return std::unexpected(made.error());
    return directory;
}

} // namespace

std::string session_folder_name(std::string_view session_id) {
    constexpr std::string_view DIGITS = "0123456789ABCDEF";
    std::string key = io::escaped_name(session_id, '%', [](unsigned char c, std::size_t) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
    if (key.size() > MAX_SESSION_KEY) {
        // "~" never comes out of the escaping above, so a hashed name meets no escaped one.
        auto hash = files::siphash13_128(0, 0, session_id).h1;
        key = "~";
        for (int shift = 60; shift >= 0; shift -= 4)
            key += DIGITS[(hash >> shift) & 0xF];
    }
    return "desk-session-" + key;
}

std::expected<std::filesystem::path, std::string>
session_directory(const Paths::Environment& environment) {
    auto directory = user_directory(environment);
    if (!directory)
        return directory;
    // Every session of one user shares the runtime directory; the session's own folder inside
    // it keeps the instances of two sessions apart. Without a session name the whole user's
    // folder is the one session.
    auto session = variable(environment, "XDG_SESSION_ID");
    if (!session || session->empty())
        return directory;
    auto folder = *directory / session_folder_name(*session);
    if (auto made = make_private(folder); !made)
        return std::unexpected(made.error());
    return folder;
}

} // namespace desk::single_instance
