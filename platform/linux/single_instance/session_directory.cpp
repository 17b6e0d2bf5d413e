#include "platform/linux/single_instance/session_directory.hpp"

#include "platform/core/files/siphash.hpp"
#include "platform/core/folders/base_dirs.hpp"
#include "platform/core/io/escaped_name.hpp"
#include "platform/core/process/os_error.hpp"

#include <cctype>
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
    return environment ? environment(name) : folders::process_environment(name);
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

// Whether a folder name byte stands as it is; every other one is escaped.
bool plain_name_byte(unsigned char c, std::size_t) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Makes `directory` if it is missing and checks that it is this user's alone. A directory of
// the user's with looser rights is tightened; anything else is refused, links included. When
// only looking, a missing directory is taken as it is: nothing is in it.
std::expected<void, std::string> make_private(const std::filesystem::path& directory,
                                              Making making) {
    // A failure to make it is told by what stands there afterwards: a read-only file system
    // refuses even a folder that exists.
    const bool made = making == Making::Make && ::mkdir(directory.c_str(), 0700) == 0;
    const int make_error = made || making == Making::LookOnly ? 0 : errno;
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0) {
        if (errno == ENOENT && making == Making::LookOnly)
            return {};
        if (make_error != 0 && make_error != EEXIST)
            return std::unexpected("cannot create " + directory.string() + ": " +
                                   process::os_error_text(make_error));
        return std::unexpected("cannot read " + directory.string() + ": " +
                               process::last_os_error_text());
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return std::unexpected(directory.string() + " is not a directory of this user's");
    if ((info.st_mode & 077) == 0)
        return {};
    if (making == Making::LookOnly)
        return std::unexpected(directory.string() + " is not private");
    if (::chmod(directory.c_str(), 0700) != 0)
        return std::unexpected("cannot make " + directory.string() +
                               " private: " + process::last_os_error_text());
    return {};
}

// The first of "<name>", "<name>~1"... in `parent` that is, or can be made, a private
// directory of this user's. Every launch tries the names in the same order, so all of them
// settle on the same folder while a refused one stays in the way. "~" never comes out of the
// escaping of names, so a later name meets no other key's folder.
std::expected<std::filesystem::path, std::string>
private_folder(const std::filesystem::path& parent, const std::string& name, Making making) {
    std::string refused;
    for (int attempt = 0; attempt < PRIVATE_FOLDER_TRIES; ++attempt) {
        auto folder = parent / (attempt == 0 ? name : name + "~" + std::to_string(attempt));
        auto made = make_private(folder, making);
        if (made)
            return folder;
        if (attempt == 0)
            refused = made.error();
    }
    return std::unexpected(refused + ", nor is any of the " +
                           std::to_string(PRIVATE_FOLDER_TRIES - 1) + " names tried after it");
}

// The user's runtime folder, when there is one fit to hold the objects.
std::optional<std::filesystem::path> runtime_directory(const Paths::Environment& environment) {
    if (auto runtime = absolute_from(environment, "XDG_RUNTIME_DIR")) {
        struct stat info {};
        if (::stat(runtime->c_str(), &info) == 0 && is_private_directory(info))
            return *runtime;
    }
    // The session's own, which the login manager made for this user: found by lstat, so that a
    // link put there stands for nothing.
    auto root = absolute_from(environment, RUNTIME_ROOT_VARIABLE)
                    .value_or(std::filesystem::path(RUNTIME_ROOT));
    auto session = root / std::to_string(::geteuid());
    struct stat info {};
    if (::lstat(session.c_str(), &info) == 0 && is_private_directory(info))
        return session;
    return std::nullopt;
}

std::expected<std::filesystem::path, std::string>
cache_directory(const Paths::Environment& environment) {
    if (auto configured = absolute_from(environment, "XDG_CACHE_HOME"))
        return *configured;
    auto home = home_directory(environment);
    if (!home)
        return std::unexpected(home.error());
    return *home / ".cache";
}

// "[protocol/]host:display[.screen]" as one key: the screen is one display's part, "unix" and
// "local" name the local socket as an empty host does, and host names ignore case.
std::string x_display_key(std::string_view value) {
    const auto colon = value.rfind(':');
    if (colon == std::string_view::npos)
        return "x" + std::string(value);
    std::string host(value.substr(0, colon));
    std::string_view display = value.substr(colon + 1);
    if (!host.empty() && host.front() != '/') {
        if (const auto slash = host.find('/'); slash != std::string::npos) {
            const auto protocol = host.substr(0, slash);
            host.erase(0, slash + 1);
            if (protocol == "unix" || protocol == "local")
                host.clear();
        }
        for (char& c : host)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (host == "unix")
            host.clear();
    }
    if (const auto dot = display.find('.');
        dot != std::string_view::npos && dot > 0 &&
        display.substr(0, dot).find_first_not_of("0123456789") == std::string_view::npos)
        display = display.substr(0, dot);
    return "x" + host + ":" + std::string(display);
}

// A Wayland display is a socket name in the runtime folder or an absolute path to one.
std::string wayland_display_key(const Paths::Environment& environment, std::string_view value) {
    if (value.front() != '/')
        return "w" + std::string(value);
    auto path = std::filesystem::path(value).lexically_normal();
    if (auto runtime = absolute_from(environment, "XDG_RUNTIME_DIR")) {
        auto folder = runtime->lexically_normal();
        if (!folder.has_filename())
            folder = folder.parent_path();
        if (path.parent_path() == folder)
            return "w" + path.filename().string();
    }
    return "w" + path.string();
}

} // namespace

std::string this_host_name() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name.data();
}

std::optional<std::string> display_key(const Paths::Environment& environment) {
    if (auto x = variable(environment, "DISPLAY"); x && !x->empty())
        return x_display_key(*x);
    if (auto wayland = variable(environment, "WAYLAND_DISPLAY"); wayland && !wayland->empty())
        return wayland_display_key(environment, *wayland);
    return std::nullopt;
}

std::string session_folder_name(std::string_view key_text) {
    constexpr std::string_view DIGITS = "0123456789ABCDEF";
    std::string key = io::escaped_name(key_text, '%', plain_name_byte);
    if (key.size() > MAX_SESSION_KEY) {
        // "~" never comes out of the escaping above, so a hashed name meets no escaped one.
        auto hash = files::siphash13_128(0, 0, key_text).h1;
        key = "~";
        for (int shift = 60; shift >= 0; shift -= 4)
            key += DIGITS[(hash >> shift) & 0xF];
    }
    return "desk-session-" + key;
}

std::vector<SessionPlace> session_places(const Paths::Environment& environment,
                                         const std::string& host) {
    // Every graphical session of one user shares the user's folder; the display's own folder
    // inside it keeps the instances of two sessions apart. Without a display the whole user's
    // folder is the one session.
    std::vector<std::string> session;
    if (auto key = display_key(environment))
        session.push_back(session_folder_name(*key));

    std::vector<SessionPlace> places;
    if (auto runtime = runtime_directory(environment))
        places.push_back({*runtime, false, session});
    auto cached = SessionPlace{cache_directory(environment), true, {session_folder_name(host)}};
    cached.folders.insert(cached.folders.end(), session.begin(), session.end());
    places.push_back(std::move(cached));
    return places;
}

std::expected<std::filesystem::path, std::string> open_place(const SessionPlace& place,
                                                             Making making) {
    if (!place.base)
        return place.base;
    auto folder = *place.base;
    if (place.make_base && making == Making::Make) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
    }
    for (const auto& name : place.folders) {
        auto inner = private_folder(folder, name, making);
        if (!inner)
            return inner;
        folder = std::move(*inner);
    }
    return folder;
}

std::expected<std::filesystem::path, std::string>
session_directory(const Paths::Environment& environment, const std::string& host) {
    std::string refused;
    for (const auto& place : session_places(environment, host)) {
        auto folder = open_place(place, Making::Make);
        if (folder)
            return folder;
        refused += (refused.empty() ? "" : "; ") + folder.error();
    }
    return std::unexpected(refused);
}

} // namespace desk::single_instance
