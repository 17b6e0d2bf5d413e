/*
 * Chooses the media type of served file content. content_type first sniffs the bytes for a few
 * image and font signatures and for HTML openings, unless the requested path ends in ".svg", and
 * uses any non-empty result. Otherwise it looks up the path's extension in a fixed table, which
 * falls back to text/html for anything unknown. Every result is a view of a string literal, so it
 * stays valid for the whole run.
 */
#include "platform/core/files/content_type.hpp"

#include <utility>

namespace desk::files {
namespace {

// A view over the same bytes with no copy, valid only as long as data is.
std::string_view as_text(std::span<const std::uint8_t> data) noexcept {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Only a to z is shifted, independent of locale; every other byte, including those above 0x7F,
// passes unchanged.
char ascii_upper(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The prefix must already be upper case, since only the text side is folded: "<html" matches
// "<HTML".
bool starts_with_ignoring_case(std::string_view text, std::string_view upper_prefix) noexcept {
    if (text.size() < upper_prefix.size())
        return false;
    for (std::size_t i = 0; i < upper_prefix.size(); ++i)
        if (ascii_upper(text[i]) != upper_prefix[i])
            return false;
    return true;
}

// A document: after leading white space, one of these openings followed by a space or ">".
bool is_html_document(std::string_view text) noexcept {
    static constexpr std::string_view OPENINGS[] = {"<!DOCTYPE HTML",
                                                    "<HTML",
                                                    "<HEAD",
                                                    "<SCRIPT",
                                                    "<IFRAME",
                                                    "<H1",
                                                    "<DIV",
                                                    "<FONT",
                                                    "<TABLE",
                                                    "<A",
                                                    "<STYLE",
                                                    "<TITLE",
                                                    "<B",
                                                    "<BODY",
                                                    "<BR",
                                                    "<P",
                                                    "<!--"};
    // Leading tab, newline, form feed, carriage return and space are skipped; empty or all-blank
    // data is not a document.
    const std::size_t start = text.find_first_not_of("\t\n\f\r ");
    if (start == std::string_view::npos)
        return false;
    text.remove_prefix(start);
    for (std::string_view opening : OPENINGS) {
        // A byte must follow the opening and must be a space or '>'. So "<br>" fails on "<B",
        // whose next byte is 'R', then matches on "<BR"; data that ends right after an opening
        // never matches.
        if (starts_with_ignoring_case(text, opening) && text.size() > opening.size()) {
            const char next = text[opening.size()];
            if (next == ' ' || next == '>')
                return true;
        }
    }
    return false;
}

} // namespace

std::string_view sniff_content_type(std::span<const std::uint8_t> data) noexcept {
    const std::string_view text = as_text(data);
    using namespace std::string_view_literals;
    if (text.starts_with("\x89PNG\r\n\x1A\n"sv))
        return "image/png";
    if (text.starts_with("\xFF\xD8\xFF"sv))
        return "image/jpeg";
    if (text.starts_with("GIF87a"sv) || text.starts_with("GIF89a"sv))
        return "image/gif";
    // The size test keeps substr(8, 4) inside the data; bytes 8 to 11 must read WEBP.
    if (text.size() >= 12 && text.starts_with("RIFF"sv) && text.substr(8, 4) == "WEBP"sv)
        return "image/webp";
    if (text.starts_with("wOFF"sv) || text.starts_with("wOF2"sv))
        return "application/font-woff";
    if (is_html_document(text))
        return "text/html";
    // An empty view means that no signature matched.
    return {};
}

std::string_view content_type_for_extension(std::string_view path) noexcept {
    static constexpr std::pair<std::string_view, std::string_view> TYPES[] = {
        {"bin", "application/octet-stream"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    };
    const std::size_t dot = path.rfind('.');
    // The extension is whatever follows the last dot, even across a slash, and is matched
    // case-sensitively: "app.JS" and "v1.2/page" both fall back to text/html, and a path with no
    // dot is compared whole.
    const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    for (const auto& [known, type] : TYPES)
        if (known == extension)
            return type;
    return "text/html";
}

std::string_view content_type(std::span<const std::uint8_t> data,
                              std::string_view requested_path) noexcept {
    // The suffix test is case-sensitive; a path ending in ".svg" is never sniffed, so it gets
    // image/svg+xml from the table whatever its bytes.
    if (!requested_path.ends_with(".svg")) {
        const std::string_view sniffed = sniff_content_type(data);
        if (!sniffed.empty() && sniffed != "text/plain")
            return sniffed;
    }
    return content_type_for_extension(requested_path);
}

} // namespace desk::files
