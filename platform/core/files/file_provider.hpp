// FileProvider: the operations through which the file service uses a table of files.
#pragma once

#include "platform/core/files/embedded_file.hpp"
#include "platform/core/files/file_key.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace desk {

class HostHandle;

// One stored file as iteration yields it; both views refer to the provider's constant data.
struct FileEntry {
    std::string_view key;
    std::span<const std::uint8_t> body; // as stored: for embedded files, still compressed
};

class FileProvider {
  public:
    virtual ~FileProvider() = default;

    // Called once while the application is being set up.
    virtual void setup(const HostHandle& app) = 0;

    // The decoded bytes of the file stored under `key`, in a new buffer owned by the caller;
    // nothing when no file has that key or its stored form cannot be decoded.
    virtual std::optional<std::vector<std::uint8_t>> get(const FileKey& key) const = 0;

    // Every stored file, in table order.
    virtual std::vector<FileEntry> iterate() const = 0;

    // The script-hash records a content security policy for this page would allow: the global
    // records first, then the page's own.
    virtual std::vector<ScriptHash> script_hashes(const FileKey& page) const = 0;

  protected:
    FileProvider() = default;
    FileProvider(const FileProvider&) = default;
    FileProvider& operator=(const FileProvider&) = default;
};

} // namespace desk
