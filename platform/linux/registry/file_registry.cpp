#include "platform/linux/registry/file_registry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace desk::registry {
namespace fs = std::filesystem;

namespace {

// Key and value names may hold any character but the separator; the few that mean something
// to the file system are written as %XX.
std::string encode_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '/' || c == '%' || c == '@' || c == '\0') {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[static_cast<unsigned char>(c) >> 4];
            out += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    if (out.empty() || out == "." || out == "..")
        out = "%" + out; // never a name the file system treats specially
    return out;
}

// A value's file: '@' cannot start an encoded key name, so values and sub-keys never clash.
fs::path value_file(const fs::path& key_dir, std::string_view name) {
    return key_dir / ("@" + encode_name(name));
}

Error last_error() { return error_from_errno(errno); }

class FileKey : public Key {
  public:
    FileKey(fs::path dir, Access access) : dir_(std::move(dir)), access_(access) {}

    Result<void> set_value(std::string_view name, ValueType type,
                           std::span<const std::uint8_t> data) override {
        if ((access_ & KEY_WRITE) != KEY_WRITE)
            return std::unexpected(ACCESS_DENIED);
        static std::atomic<unsigned> counter{0};
        const fs::path target = value_file(dir_, name);
        const fs::path temp = dir_ / (".tmp-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(counter.fetch_add(1)));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return std::unexpected(last_error());
        std::vector<std::uint8_t> bytes(4);
        bytes.reserve(4 + data.size());
        const auto t = static_cast<std::uint32_t>(type);
        for (int i = 0; i < 4; ++i)
            bytes[i] = std::uint8_t(t >> (8 * i));
        bytes.insert(bytes.end(), data.begin(), data.end());
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const Error e = last_error();
                ::close(fd);
                ::unlink(temp.c_str());
                return std::unexpected(e);
            }
            written += std::size_t(n);
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            const Error e = last_error();
            ::unlink(temp.c_str());
            return std::unexpected(e);
        }
        // The rename replaces the value in one step: a reader sees the old or the new value.
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            const Error e = last_error();
            ::unlink(temp.c_str());
            return std::unexpected(e);
        }
        return {};
    }

    Result<Value> query_value(std::string_view name) override {
        std::ifstream in(value_file(dir_, name), std::ios::binary);
        if (!in)
            return std::unexpected(error_from_errno(errno ? errno : ENOENT));
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        if (bytes.size() < 4)
            return std::unexpected(INVALID_DATA);
        Value value;
        value.type = static_cast<ValueType>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                            std::uint32_t(bytes[3]) << 24);
        value.data.assign(bytes.begin() + 4, bytes.end());
        return value;
    }

    Result<void> delete_value(std::string_view name) override {
        if ((access_ & KEY_WRITE) != KEY_WRITE)
            return std::unexpected(ACCESS_DENIED);
        if (::unlink(value_file(dir_, name).c_str()) != 0)
            return std::unexpected(last_error());
        return {};
    }

  private:
    fs::path dir_;
    Access access_;
};

fs::path user_default_root() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "desk" / "registry";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".config" / "desk" / "registry";
}

} // namespace

Error error_from_errno(int error_number) {
    switch (error_number) {
    case ENOENT:
    case ENOTDIR: return NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return Error{win32_error(112)}; // ERROR_DISK_FULL
    case EIO: return Error{win32_error(1117)};   // ERROR_IO_DEVICE
    default: return Error{win32_error(31)};      // ERROR_GEN_FAILURE
    }
}

FileRegistry::FileRegistry(fs::path machine_root, fs::path user_root)
    : machine_root_(std::move(machine_root)), user_root_(std::move(user_root)) {}

FileRegistry FileRegistry::from_environment() {
    const char* machine = std::getenv("DESK_REGISTRY_MACHINE");
    const char* user = std::getenv("DESK_REGISTRY_USER");
    return FileRegistry(machine && *machine ? fs::path(machine)
                                            : fs::path("/var/lib/desk/registry/machine"),
                        user && *user ? fs::path(user) : user_default_root());
}

const fs::path& FileRegistry::root(Hive hive) const {
    return hive == Hive::LocalMachine ? machine_root_ : user_root_;
}

Result<std::unique_ptr<Key>> FileRegistry::open_key(Hive hive, std::string_view path,
                                                    Access access, Disposition disposition) {
    fs::path dir = root(hive);
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start)
            dir /= encode_name(path.substr(start, end - start));
        start = end + 1;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || disposition == Disposition::OpenExisting)
            return std::unexpected(last_error());
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec)
            return std::unexpected(error_from_errno(ec.value()));
    } else if (!S_ISDIR(st.st_mode)) {
        return std::unexpected(NOT_FOUND);
    }
    int mode = R_OK | X_OK;
    if ((access & KEY_WRITE) == KEY_WRITE)
        mode |= W_OK;
    if (::access(dir.c_str(), mode) != 0)
        return std::unexpected(last_error());
    return std::make_unique<FileKey>(std::move(dir), access);
}

} // namespace desk::registry
