// A file opened for appending only, shared with other processes, owned for its whole life,
// and the few file-system operations a log file needs. Errors are texts of the form
// "<what> <path>: <system message> (os error <code>)".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace desk::log {

class AppendFile {
  public:
    enum class Missing { Create, Fail };

    struct OpenError {
        enum class Kind {
            Failed,     // the name holds a directory, or the system refused
            NotRegular, // a pipe, socket, device or symbolic link: never written, never followed
            Missing,    // nothing at the name, and it was not to be created
        };
        Kind kind;
        std::string text;
    };

    // Opens the regular file at `path`, creating it when missing unless told not to, and never
    // truncates it; other processes may read, write and delete it meanwhile. Nothing else at the
    // name is written or followed, and opening never waits on what it finds there. Not inherited
    // by child processes. The open file marks itself as present (see `others_present`).
    static std::expected<AppendFile, OpenError> open(const std::filesystem::path& path,
                                                     Missing missing = Missing::Create);

    AppendFile() = default;
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    bool is_open() const noexcept;
    void close() noexcept;

    const std::filesystem::path& path() const noexcept { return path_; }

    std::expected<std::uint64_t, std::string> size() const;

    struct Status {
        std::uint64_t size = 0;
        std::uint64_t links = 0; // 0 once the file has been deleted
        // When the file last changed, its names included, on the system's wall clock.
        std::chrono::system_clock::time_point changed{};
    };
    std::expected<Status, std::string> status() const;

    // The file as its name shows it, in one look at the name while the name still leads to it;
    // the open file itself is measured only when it does not.
    struct Sight {
        bool named = false; // the name leads to this very file
        Status status;
    };
    std::expected<Sight, std::string> look() const;

    // Whether `name` itself names this file, rather than nothing, another file or a symbolic
    // link, which is never followed.
    std::expected<bool, std::string> is_named(const std::filesystem::path& name) const;
    std::expected<bool, std::string> is_named() const { return is_named(path_); }

    // Whether another open file of this class, in this process or another, has this file open.
    bool others_present() const noexcept;

    // Takes the file's exclusive lock, which every process starting the file anew through this
    // class takes too, if it is free; never waits for it. Closing the file lets it go.
    bool try_lock() noexcept;
    void unlock() noexcept;

    struct WriteError {
        std::size_t written; // bytes that reached the file before the failure
        std::string text;
    };
    // Writes every byte at the end of the file, going on after short writes and interruptions.
    std::expected<void, WriteError> write_all(std::string_view bytes);

    // Where this file's last write ended: appends by other processes since then lie beyond it.
    std::uint64_t end_of_last_write() const noexcept;

    // Takes back the last `bytes` bytes of a file that is `size` bytes long: the part of a write
    // that was cut short. False, leaving the file as it is, when its size is not `size` (another
    // program has written to it since) or it cannot be shortened.
    bool take_back(std::uint64_t size, std::uint64_t bytes);

  private:
    AppendFile(int fd, std::filesystem::path path, std::uint64_t device,
               std::uint64_t inode) noexcept;

    int fd_ = -1;
    std::filesystem::path path_;
    std::uint64_t device_ = 0; // which file it is, whatever its name becomes
    std::uint64_t inode_ = 0;
};

// Gives the file that `from` names the further name `to`.
std::expected<void, std::string> add_name(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

// Deletes the file; a file that is already gone counts as deleted.
std::expected<void, std::string> remove_file(const std::filesystem::path& path);

// Creates the directory with every missing parent; an existing directory is fine.
std::expected<void, std::string> create_directory_with_parents(const std::filesystem::path& path);

// "<what> <path>: <system message> (os error <code>)"
std::string os_error_text(std::string_view what, const std::filesystem::path& path, int code);

} // namespace desk::log
