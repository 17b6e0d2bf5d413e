// The C++ source of a generated table: constant data in the stored form of EmbeddedFileTable
// and one function that returns the table value.
#pragma once

#include "platform/core/files/perfect_hash.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace desk::embed {

struct StoredFile {
    std::string key;
    std::vector<std::uint8_t> body; // the compressed stream
};

struct TableSource {
    std::vector<StoredFile> files; // in slot order: files[i] stands at slot i
    std::vector<DisplacementPair> pairs;
    std::uint64_t hash_key = 0;
    std::vector<std::string> global_script_hashes; // hash sources of kind script
    std::uint64_t page_hash_key = 0;               // the per-page map, always empty here
};

struct SourceNames {
    std::string function;              // qualified name, such as "vd::table_fichiers_embarques"
    std::vector<std::string> includes; // headers to include, such as the one declaring it
    std::string origin;                // what the table was made from, for the opening comment
};

// The whole source text.
std::string render_table_source(const TableSource& table, const SourceNames& names);

} // namespace desk::embed
