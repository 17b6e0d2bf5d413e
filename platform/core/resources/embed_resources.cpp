// Build step: writes the C++ source of an executable's resource table (what a resource compiler
// puts into a Windows program's .rsrc section): an icon group taken from an ICO file and a
// version resource made from its fields.
//
//   desk_embed_resources <out.cpp> --icon-group <id> <file.ico>
//       [--version <id> --file-version a.b.c.d --product-version a.b.c.d
//        --language <n> --code-page <n> --string <name>=<value>...]
//
// A malformed ICO file or argument stops the build with a message saying what is wrong.
#include "platform/core/io/regular_file.hpp"
#include "platform/core/resources/ico_file.hpp"
#include "platform/core/resources/version_info.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using desk::resources::IcoEntry;

struct Options {
    std::string out;
    std::optional<std::uint16_t> icon_group;
    std::string ico_path;
    std::optional<std::uint16_t> version_id;
    desk::resources::VersionInfo version;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "desk_embed_resources: %s\n", message.c_str());
    std::exit(1);
}

std::uint16_t number16(std::string_view text, const char* what) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        fail(fmt::format("{} must be a number below 65536", what));
    return value;
}

desk::resources::VersionQuad quad(std::string_view text) {
    auto parsed = desk::resources::parse_version_quad(text);
    if (!parsed)
        fail(parsed.error());
    return *parsed;
}

Options parse(int argc, char** argv) {
    if (argc < 2)
        fail("usage: desk_embed_resources <out.cpp> --icon-group <id> <file.ico> [--version <id> "
             "--file-version a.b.c.d --product-version a.b.c.d --language <n> --code-page <n> "
             "--string <name>=<value>...]");
    Options options;
    options.out = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto next = [&]() -> std::string_view {
            if (i + 1 >= argc)
                fail(fmt::format("{} needs a value", arg));
            return argv[++i];
        };
        if (arg == "--icon-group") {
            options.icon_group = number16(next(), "the icon group's id");
            options.ico_path = next();
        } else if (arg == "--version") {
            options.version_id = number16(next(), "the version resource's id");
        } else if (arg == "--file-version") {
            options.version.file_version = quad(next());
        } else if (arg == "--product-version") {
            options.version.product_version = quad(next());
        } else if (arg == "--language") {
            options.version.language = number16(next(), "the language");
        } else if (arg == "--code-page") {
            options.version.code_page = number16(next(), "the code page");
        } else if (arg == "--string") {
            const std::string_view pair = next();
            const auto equals = pair.find('=');
            if (equals == std::string_view::npos || equals == 0)
                fail(fmt::format("--string \"{}\" is not <name>=<value>", pair));
            options.version.strings.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        } else {
            fail(fmt::format("unknown argument \"{}\"", arg));
        }
    }
    return options;
}

// The ICO file, read within its bound: a larger file is refused before it is read whole.
std::vector<std::uint8_t> read_ico_file(const std::string& path) {
    using desk::io::ReadFailure;
    auto bytes = desk::io::read_regular_file(path, desk::resources::MAX_ICO_BYTES);
    if (bytes)
        return std::move(*bytes);
    switch (bytes.error().kind) {
    case ReadFailure::Kind::System:
        fail(fmt::format("cannot read {}: {}", path,
                         std::system_category().message(bytes.error().error_number)));
    case ReadFailure::Kind::NotRegular:
        fail(fmt::format("cannot read {}: not a regular file", path));
    case ReadFailure::Kind::TooLarge:
        break;
    }
    fail(fmt::format("{}: not a usable icon file: more than the {} bytes an icon file may have",
                     path, desk::resources::MAX_ICO_BYTES));
}

void write_array(std::ostringstream& out, const std::string& name,
                 std::span<const std::uint8_t> bytes) {
    out << "alignas(4) const std::uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out << (i % 24 == 0 ? "\n    " : "") << unsigned(bytes[i]) << ',';
    out << "\n};\n";
}

std::string table_source(const Options& options) {
    std::ostringstream out;
    out << "// Generated at build time by desk_embed_resources; do not edit.\n"
           "#include \"platform/core/resources/resources.hpp\"\n\nnamespace {\n\n";
    std::string icon_groups = "{}", versions = "{}";
    if (options.icon_group) {
        const auto file = read_ico_file(options.ico_path);
        const auto entries = desk::resources::read_ico(file);
        if (!entries)
            fail(fmt::format("{}: not a usable icon file: {}", options.ico_path, entries.error()));
        std::string images;
        for (std::size_t i = 0; i < entries->size(); ++i) {
            const IcoEntry& e = (*entries)[i];
            write_array(out, fmt::format("image_{}", i), e.png);
            images += fmt::format("    {{{}, {}, image_{}}},\n", e.width, e.height, i);
        }
        out << "const desk::resources::IconImage images[] = {\n"
            << images << "};\n"
            << "const desk::resources::IconGroup icon_groups[] = {{" << *options.icon_group
            << ", images}};\n\n";
        icon_groups = "icon_groups";
    }
    if (options.version_id) {
        const auto block = desk::resources::encode_version_info(options.version);
        if (!block)
            fail(block.error());
        write_array(out, "version_info", *block);
        out << "const desk::resources::VersionResource versions[] = {{" << *options.version_id
            << ", version_info}};\n\n";
        versions = "versions";
    }
    out << "} // namespace\n\n"
        << "extern \"C\" const desk::resources::ResourceTable desk_executable_resources{"
        << icon_groups << ", " << versions << "};\n";
    return out.str();
}

// Rewrites the file only when its content changes, so that an unchanged table is not rebuilt.
void write_if_changed(const std::string& path, const std::string& content) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in && std::string(std::istreambuf_iterator<char>(in), {}) == content)
            return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush())
        fail(fmt::format("cannot write {}", path));
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    write_if_changed(options.out, table_source(options));
}
