// A table with the same layout as a generated one but bodies of the test's choosing, to see
// what happens when a stored body is broken.
#pragma once

#include "platform/core/files/embedded_file_table.hpp"

#include <cstdint>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace files_testing {

class EditableTable {
  public:
    explicit EditableTable(const desk::EmbeddedFileTable& original)
        : original_(original),
          entries_(original.files().entries.begin(), original.files().entries.end()) {}

    // The entry under `key` now points at these bytes; other entries are untouched.
    void replace_body(std::string_view key, std::vector<std::uint8_t> body) {
        for (desk::EmbeddedFile& entry : entries_) {
            if (entry.key() == key) {
                const std::vector<std::uint8_t>& kept = bodies_.emplace_back(std::move(body));
                entry.body_data = kept.data();
                entry.body_size = kept.size();
                return;
            }
        }
        throw std::invalid_argument("no entry " + std::string(key));
    }

    desk::EmbeddedFileTable table() const {
        const auto& files = original_.files();
        return desk::EmbeddedFileTable({files.displacements, entries_, files.hash_key},
                                       original_.global_script_hashes(),
                                       original_.page_script_hashes());
    }

  private:
    desk::EmbeddedFileTable original_;
    std::vector<desk::EmbeddedFile> entries_;
    std::list<std::vector<std::uint8_t>> bodies_; // stable addresses for the entries
};

} // namespace files_testing
