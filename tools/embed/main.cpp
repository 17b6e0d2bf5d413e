// desk_embed: turns a folder of built web files into the C++ source of an EmbeddedFileTable.
//
//   desk_embed --input DIR --output FILE.cpp --function NS::name [--include HEADER]...
//              [--global-script FILE]... [--require KEY]... [--hint TEXT]
//
// Every regular file under DIR is stored as one brotli stream under "/" + its relative path;
// each --global-script adds the content-security-policy hash of that script to the table's
// global records; each --require names a key that must be there (--hint tells how to get it).
// FILE.cpp is only rewritten when its content changes, so an unchanged folder rebuilds nothing.

#include "tools/embed/brotli_compress.hpp"
#include "tools/embed/perfect_hash_builder.hpp"
#include "tools/embed/script_hash.hpp"
#include "tools/embed/source_files.hpp"
#include "tools/embed/table_source.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace desk::embed;

namespace {

// `includes`, `global_scripts` and `required` gather every occurrence of their flag; the other
// fields keep the last value given.
struct Options {
    fs::path input;
    fs::path output;
    std::string function;
    std::vector<std::string> includes;
    std::vector<fs::path> global_scripts;
    std::vector<std::string> required;
    std::string hint;
};

// Every flag takes exactly one value, so a flag in the last position is refused. For example,
// "--input a --input b" leaves `input` as "b".
std::expected<Options, std::string> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc)
            return std::unexpected(fmt::format("{} needs a value", flag));
        const std::string value = argv[++i];
        if (flag == "--input")
            options.input = value;
        else if (flag == "--output")
            options.output = value;
        else if (flag == "--function")
            options.function = value;
        else if (flag == "--include")
            options.includes.push_back(value);
        else if (flag == "--global-script")
            options.global_scripts.emplace_back(value);
        else if (flag == "--require")
            options.required.push_back(value);
        else if (flag == "--hint")
            options.hint = value;
        else
            return std::unexpected(fmt::format("unknown option {}", flag));
    }
    if (options.input.empty() || options.output.empty() || options.function.empty())
        return std::unexpected("--input, --output and --function are needed");
    return options;
}

// Compresses every file on all cores; quality 11 is slow, and the files are independent.
std::expected<std::vector<StoredFile>, std::string> compress_all(std::vector<SourceFile> files) {
    // Each result goes into the slot at its file's index, so output order matches input order
    // whichever thread did the work. fetch_add hands each index to exactly one thread, so no slot
    // is written twice.
    std::vector<StoredFile> stored(files.size());
    std::vector<std::optional<std::string>> errors(files.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
            auto body = compress(files[i].bytes);
            if (!body) {
                errors[i] = files[i].key + ": " + body.error();
                continue;
            }
            // The key is moved out only after compression succeeds; a failed file's key was
            // already used in its error message.
            stored[i] = {std::move(files[i].key), std::move(*body)};
        }
    };
    {
        // hardware_concurrency may return 0, so at least one worker always runs.
        const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
        // The jthreads join when this block ends, so `errors` and `stored` are read only after
        // every worker has finished. The first error in file order is returned.
        std::vector<std::jthread> threads;
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back(work);
    }
    for (const auto& error : errors)
        if (error)
            return std::unexpected(*error);
    return stored;
}

// Leaves the file and its timestamp untouched when the content is equal, so a build system sees
// nothing to rebuild.
std::expected<void, std::string> write_if_changed(const fs::path& path, const std::string& text) {
    {
        std::ifstream existing(path, std::ios::binary);
        if (existing) {
            const std::string current((std::istreambuf_iterator<char>(existing)),
                                      std::istreambuf_iterator<char>());
            if (current == text)
                return {};
        }
    }
    std::error_code ec;
    // A failure here is not reported on its own; it surfaces as the failed write of the temporary
    // file below.
    fs::create_directories(path.parent_path(), ec);
    // The text goes to a sibling file first and is then renamed over the target, so a reader never
    // sees a half-written source.
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out)
            return std::unexpected("cannot write " + temporary.string());
    }
    fs::rename(temporary, path, ec);
    if (ec)
        return std::unexpected("cannot replace " + path.string() + ": " + ec.message());
    return {};
}

// The folder's own name, for the generated source's opening comment: the source does not depend
// on where the tree is checked out.
std::string folder_name(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    // A trailing separator leaves an empty filename: "web/dist/" has no filename, so the parent
    // "web/dist" is used and "dist" is returned.
    if (normal.filename().empty())
        normal = normal.parent_path();
    return normal.filename().string();
}

// Reads the tree, checks required keys, hashes the global scripts, compresses, builds the perfect
// hash, reorders the files into table order, then renders and writes the source. It returns the
// summary line that main prints.
std::expected<std::string, std::string> run(const Options& options) {
    const auto with_hint = [&](const std::string& message) {
        return options.hint.empty() ? message : message + "; " + options.hint;
    };

    auto files = read_tree(options.input);
    if (!files)
        return std::unexpected(with_hint(files.error()));
    // Missing keys are caught before the slow compression step, and the message carries the hint.
    for (const std::string& key : options.required)
        if (std::ranges::find(*files, key, &SourceFile::key) == files->end())
            return std::unexpected(with_hint(options.input.string() + " holds no " + key));

    std::size_t plain = 0;
    for (const SourceFile& file : *files)
        plain += file.bytes.size();

    TableSource table;
    for (const fs::path& script : options.global_scripts) {
        auto bytes = read_file(script);
        if (!bytes)
            return std::unexpected(bytes.error());
        auto source = csp_hash_source(*bytes);
        if (!source)
            return std::unexpected(source.error());
        table.global_script_hashes.push_back(std::move(*source));
    }

    auto stored = compress_all(std::move(*files));
    if (!stored)
        return std::unexpected(stored.error());

    std::vector<std::string_view> keys;
    for (const StoredFile& file : *stored)
        keys.push_back(file.key);
    // `layout->order` lists, for each table position, the index of a file in `stored`, so the
    // files below are moved into table order to line up with `pairs`.
    auto layout = build_perfect_hash(keys);
    if (!layout)
        return std::unexpected(layout.error());
    // An empty key set is built only to take its hash_key for page_hash_key.
    auto no_pages = build_perfect_hash({});
    if (!no_pages)
        return std::unexpected(no_pages.error());

    // `packed` sums compressed sizes and `plain` the original sizes, for the summary line only.
    std::size_t packed = 0;
    for (std::size_t file : layout->order) {
        packed += (*stored)[file].body.size();
        table.files.push_back(std::move((*stored)[file]));
    }
    table.pairs = layout->pairs;
    table.hash_key = layout->hash_key;
    table.page_hash_key = no_pages->hash_key;

    const std::string source = render_table_source(
        table, {options.function, options.includes, folder_name(options.input)});
    if (auto written = write_if_changed(options.output, source); !written)
        return std::unexpected(written.error());
    return fmt::format("{} files, {} bytes packed ({} plain), {} displacement pairs",
                       table.files.size(), packed, plain, table.pairs.size());
}

} // namespace

// Exit code 2 is a command-line error, 1 a failure while building or writing, and 0 success with
// the summary on standard output.
int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "desk_embed: %s\n", options.error().c_str());
        return 2;
    }
    auto summary = run(*options);
    if (!summary) {
        std::fprintf(stderr, "desk_embed: %s\n", summary.error().c_str());
        return 1;
    }
    std::printf("desk_embed: %s: %s\n", options->output.filename().c_str(), summary->c_str());
    return 0;
}
