// EmbeddedFileTable: files carried in an executable's constant data, each one brotli stream
// stored under its absolute URL path, found through a perfect-hash map computed at build time.
#pragma once

#include "platform/core/files/embedded_file.hpp"
#include "platform/core/files/file_provider.hpp"
#include "platform/core/files/perfect_hash.hpp"

#include <span>

namespace desk {

// A plain value referring to constant data; copying it copies four views and two keys.
class EmbeddedFileTable final : public FileProvider {
  public:
    constexpr EmbeddedFileTable(PerfectHashMap<EmbeddedFile> files,
                                std::span<const ScriptHash> global_script_hashes,
                                PerfectHashMap<PageScriptHashes> page_script_hashes) noexcept
        : files_(files), global_script_hashes_(global_script_hashes),
          page_script_hashes_(page_script_hashes) {}

    EmbeddedFileTable(const EmbeddedFileTable&) = default;
    EmbeddedFileTable& operator=(const EmbeddedFileTable&) = default;

    // Nothing to prepare: the table is complete when the executable is built.
    void setup(const HostHandle&) override {}

    // Looks the key up and decodes its body anew: two calls give two independent buffers.
    // A corrupt or truncated body gives nothing, exactly like a missing key.
    std::optional<std::vector<std::uint8_t>> get(const FileKey& key) const override;

    // Every (key, stored body) pair in table order; bodies stay compressed.
    std::vector<FileEntry> iterate() const override;

    // The global records, then those the per-page map holds for `page`.
    std::vector<ScriptHash> script_hashes(const FileKey& page) const override;

    // The stored entry under exactly this key, or null.
    const EmbeddedFile* find(std::string_view key) const noexcept { return files_.find(key); }

    const PerfectHashMap<EmbeddedFile>& files() const noexcept { return files_; }
    std::span<const ScriptHash> global_script_hashes() const noexcept {
        return global_script_hashes_;
    }
    const PerfectHashMap<PageScriptHashes>& page_script_hashes() const noexcept {
        return page_script_hashes_;
    }

  private:
    PerfectHashMap<EmbeddedFile> files_;
    std::span<const ScriptHash> global_script_hashes_;
    PerfectHashMap<PageScriptHashes> page_script_hashes_;
};

} // namespace desk
