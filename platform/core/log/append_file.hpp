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
    // Creates the file when missing and never truncates it; other processes may read, write
    // and delete it meanwhile. Not inherited by child processes.
    static std::expected<AppendFile, std::string> open(const std::filesystem::path& path);

    AppendFile() = default;
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    bool is_open() const noexcept;
    void close() noexcept;

    std::expected<std::uint64_t, std::string> size() const;

    struct Status {
        std::uint64_t size = 0;
        bool linked = false; // false once the file has been deleted
    };
    std::expected<Status, std::string> status() const;

    // Whether the path still names this file, rather than nothing or another file.
    std::expected<bool, std::string> is_named() const;

    // Takes the file's exclusive lock, which every process writing the file through this class
    // takes too, waiting at most `wait` for another one to let it go. Closing the file lets it go.
    std::expected<void, std::string> lock(std::chrono::milliseconds wait);
    void unlock() noexcept;

    struct WriteError {
        std::size_t written; // bytes that reached the file before the failure
        std::string text;
    };
    // Writes every byte, going on after short writes and interruptions.
    std::expected<void, WriteError> write_all(std::string_view bytes);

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

// Deletes the file; a file that is already gone counts as deleted.
std::expected<void, std::string> remove_file(const std::filesystem::path& path);

// Creates the directory with every missing parent; an existing directory is fine.
std::expected<void, std::string> create_directory_with_parents(const std::filesystem::path& path);

// "<what> <path>: <system message> (os error <code>)"
std::string os_error_text(std::string_view what, const std::filesystem::path& path, int code);

} // namespace desk::log
