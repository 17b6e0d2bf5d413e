/*
 * Keeps the registry in files. FileRegistry maps a hive to its root folder. open_key turns a
 * backslash-separated key path into nested encoded folder names under that root, opens the folder
 * through open_folder and returns a FileKey bound to it and to the access asked for. FileKey
 * stores each value in a file named '@' plus the encoded value name, and writes and reads it
 * through replace_stored_file and read_stored_file. Writing and deleting check the access given at
 * open; reading does not.
 */
#include "platform/linux/registry/file_registry.hpp"

#include "platform/core/folders/base_dirs.hpp"
#include "platform/core/io/escaped_name.hpp"
#include "platform/linux/registry/stored_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace desk::registry {
namespace fs = std::filesystem;

namespace {

// Key and value names may hold any character but the separator; the few that mean something
// to the file system are written as %XX.
std::string encode_name(std::string_view name) {
    // The predicate keeps every byte except '/', '%', '@' and NUL, which are escaped with '%'.
    std::string out = io::escaped_name(name, '%', [](unsigned char c, std::size_t) {
        return c != '/' && c != '%' && c != '@' && c != '\0';
    });
    // The encoded empty name, "." and ".." get a leading '%' so that none of them names the folder
    // itself or its parent.
    if (out.empty() || out == "." || out == "..")
        out = "%" + out; // never a name the file system treats specially
    return out;
}

// A value's file: '@' cannot start an encoded key name, so values and sub-keys never clash.
fs::path value_file(const fs::path& key_dir, std::string_view name) {
    return key_dir / ("@" + encode_name(name));
}

Error last_error() {
    return error_from_errno(errno);
}

class FileKey : public Key {
  public:
    FileKey(fs::path dir, Access access) : dir_(std::move(dir)), access_(access) {}

    Result<void> set_value(std::string_view name, ValueType type,
                           std::span<const std::uint8_t> data) override {
        if ((access_ & KEY_WRITE) != KEY_WRITE)
            return std::unexpected(ACCESS_DENIED);
        // The type goes first, least significant byte first: type 4 is written as 04 00 00 00.
        std::string bytes(4, '\0');
        const auto t = static_cast<std::uint32_t>(type);
        for (int i = 0; i < 4; ++i)
            bytes[i] = char(t >> (8 * i));
        bytes.append(data.begin(), data.end());
        return replace_stored_file(value_file(dir_, name), bytes);
    }

    Result<Value> query_value(std::string_view name) override {
        auto bytes = read_stored_file(value_file(dir_, name));
        if (!bytes)
            return std::unexpected(bytes.error());
        // A file of exactly four bytes reads back as the type with empty data.
        if (bytes->size() < 4)
            return std::unexpected(INVALID_DATA);
        const auto* b = reinterpret_cast<const std::uint8_t*>(bytes->data());
        Value value;
        value.type =
            static_cast<ValueType>(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24);
        value.data.assign(b + 4, b + bytes->size());
        return value;
    }

    Result<void> delete_value(std::string_view name) override {
        if ((access_ & KEY_WRITE) != KEY_WRITE)
            return std::unexpected(ACCESS_DENIED);
        // A value that does not exist fails with the error derived from errno.
        if (::unlink(value_file(dir_, name).c_str()) != 0)
            return std::unexpected(last_error());
        return {};
    }

  private:
    fs::path dir_;
    Access access_;
};

} // namespace

UserFolder user_config_folder(const fs::path& sub) {
    auto home = folders::config_home();
    // When the configuration folder cannot be found, its reason is passed on unchanged.
    return home ? UserFolder(*home / sub) : home;
}

FileRegistry::FileRegistry(fs::path machine_root, UserFolder user_root)
    : machine_root_(std::move(machine_root)), user_root_(std::move(user_root)) {}

FileRegistry FileRegistry::from_environment() {
    const char* machine = std::getenv("DESK_REGISTRY_MACHINE");
    const char* user = std::getenv("DESK_REGISTRY_USER");
    // A variable that is set but empty counts as unset.
    return FileRegistry(machine && *machine ? fs::path(machine)
                                            : fs::path("/var/lib/desk/registry/machine"),
                        user && *user ? UserFolder(fs::path(user))
                                      : user_config_folder(fs::path("desk") / "registry"));
}

Result<fs::path> FileRegistry::root(Hive hive) const {
    if (hive == Hive::LocalMachine)
        return machine_root_;
    return user_root_ ? Result<fs::path>(*user_root_) : std::unexpected(PATH_NOT_FOUND);
}

Result<std::unique_ptr<Key>> FileRegistry::open_key(Hive hive, std::string_view path, Access access,
                                                    Disposition disposition) {
    auto root_dir = root(hive);
    if (!root_dir)
        return std::unexpected(root_dir.error());
    fs::path dir = std::move(*root_dir);
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start)
            dir /= encode_name(path.substr(start, end - start));
        start = end + 1;
    }
    // The disposition is passed on, so whether a missing key is created is left to open_folder.
    if (auto opened = open_folder(dir, access, disposition); !opened)
        return std::unexpected(opened.error());
    // The access is kept so that each later write or delete is checked against it.
    return std::make_unique<FileKey>(std::move(dir), access);
}

} // namespace desk::registry
