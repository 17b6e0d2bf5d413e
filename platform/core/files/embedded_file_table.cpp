/*
 * Implements the provider operations over constant arrays: get finds the entry through the
 * perfect-hash map and decodes its body, iterate lists bodies still compressed, and script_hashes
 * merges two record sets.
 */
#include "platform/core/files/embedded_file_table.hpp"

#include "platform/core/files/brotli_stream.hpp"

namespace desk {

std::optional<std::vector<std::uint8_t>> EmbeddedFileTable::get(const FileKey& key) const {
    const EmbeddedFile* file = find(key.str());
    if (!file)
        return std::nullopt;
    return files::decode_brotli(file->body());
}

std::vector<FileEntry> EmbeddedFileTable::iterate() const {
    std::vector<FileEntry> entries;
    entries.reserve(files_.entries.size());
    for (const EmbeddedFile& file : files_.entries)
        entries.push_back({file.key(), file.body()});
    return entries;
}

std::vector<ScriptHash> EmbeddedFileTable::script_hashes(const FileKey& page) const {
    // Global records are copied first so the page's own follow them, the order the provider
    // promises.
    std::vector<ScriptHash> hashes(global_script_hashes_.begin(), global_script_hashes_.end());
    if (const PageScriptHashes* own = page_script_hashes_.find(page.str()))
        hashes.insert(hashes.end(), own->hashes().begin(), own->hashes().end());
    return hashes;
}

} // namespace desk
