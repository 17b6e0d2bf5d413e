/*
 * Implements the test fixtures: a scratch directory made by mkdtemp and removed with everything in
 * it, whole-file byte reads and writes, standard error redirected at the descriptor level into a
 * file inside the capture's own scratch directory, a logger of app.log at Info level with UTC
 * times, and the stripping of time items from log lines.
 */
#include "support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace desk::log::test {

TempDir::TempDir() {
    // mkdtemp overwrites the trailing six X's in place, so the pattern string becomes the new
    // directory's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "desk-log-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Errors are collected and ignored, so destruction never throws; owner rights are added back
    // first because remove_all cannot empty a directory that lacks write and search permission.
    std::error_code ignored;
    // A test may leave a directory read-only; make it removable again.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

StderrCapture::StderrCapture() {
    // Flushing before the dup sends text already buffered to the real stream rather than into the
    // capture.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open((dir_.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StderrCapture::~StderrCapture() {
    // Flushes what was buffered during the capture into the file before the real descriptor is put
    // back.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

std::string StderrCapture::text() const {
    return read_file(dir_.path() / "stderr");
}

std::shared_ptr<FileLogger> open_app_log(const std::filesystem::path& directory,
                                         std::uint64_t max_file_size) {
    auto logger = FileLogger::open(FileLogConfig{.directory = directory,
                                                 .base_name = "app",
                                                 .max_level = LevelFilter::Info,
                                                 .time_zone = TimeZone::Utc,
                                                 .max_file_size = max_file_size});
    if (!logger)
        ADD_FAILURE() << logger.error();
    // On failure the test is already marked failed and the caller gets null.
    return logger.value_or(nullptr);
}

void info_to(FileLogger& logger, std::string_view message) {
    logger.log(Record{Level::Info, "t", message});
}

std::string without_times(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // Keeps each line from byte 22 through its newline, so every line must begin with the time
        // items and end with '\n'.
        out.append(text.substr(time_items_size, end + 1 - time_items_size));
        text.remove_prefix(end + 1);
    }
    return out;
}

} // namespace desk::log::test
