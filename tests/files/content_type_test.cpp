// The content type chosen from a file's bytes and the requested path.
#include "platform/core/files/content_type.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Case {
    std::string data;
    const char* path;
    const char* type;
};

TEST(ContentType, SignatureFirstThenExtension) {
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    const Case cases[] = {
        // Recognised by signature, whatever the extension.
        {png, "assets/jour.png", "image/png"},
        {png, "assets/photo.bin", "image/png"},
        {"wOF2\0\1", "assets/inter.woff2", "application/font-woff"},
        {"wOFF\0\1", "assets/inter.woff", "application/font-woff"},
        {"\xFF\xD8\xFF\xE0", "a.jpg", "image/jpeg"},
        {"GIF89a", "a.gif", "image/gif"},
        {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "a.webp", "image/webp"},
        // Documents, by their opening after white space, in any case, before " " or ">".
        {"<!DOCTYPE html>\n<html>", "index.html", "text/html"},
        {"<!doctype HTML >", "page", "text/html"},
        {" \t\r\n\f<html>", "x.js", "text/html"},
        {"<HEAD>", "x.txt", "text/html"},
        {"<script>", "x.json", "text/html"},
        {"<iframe ", "x", "text/html"},
        {"<h1>", "x.css", "text/html"},
        {"<div>", "x.css", "text/html"},
        {"<font>", "x.css", "text/html"},
        {"<table>", "x.css", "text/html"},
        {"<a href>", "x.css", "text/html"},
        {"<style>", "x.css", "text/html"},
        {"<title>", "x.css", "text/html"},
        {"<b>", "x.css", "text/html"},
        {"<body>", "x.css", "text/html"},
        {"<br>", "x.css", "text/html"},
        {"<p>", "x.css", "text/html"},
        {"<!-- c -->", "x.css", "text/html"},
        // Not documents: another character follows, or nothing does.
        {"<html", "x.css", "text/css"},
        {"<htmlx>", "x.css", "text/css"},
        {"<abbr>", "x.json", "application/json"},
        {"<?xml version='1.0'?>", "x.txt", "text/plain"},
        // ".svg" skips the signature: an SVG that opens with a comment is still an image.
        {"<!-- logo -->\n<svg/>", "assets/logo.svg", "image/svg+xml"},
        {png, "a.svg", "image/svg+xml"},
        // The extension table, compared exactly.
        {"x", "a.bin", "application/octet-stream"},
        {"x", "a.css", "text/css"},
        {"x", "a.less", "text/css"},
        {"x", "a.sass", "text/css"},
        {"x", "a.styl", "text/css"},
        {"x", "a.csv", "text/csv"},
        {"x", "a.html", "text/html"},
        {"x", "a.ico", "image/vnd.microsoft.icon"},
        {"x", "assets/index-BGLJYoPM.js", "text/javascript"},
        {"x", "a.mjs", "text/javascript"},
        {"x", "a.json", "application/json"},
        {"x", "a.jsonld", "application/ld+json"},
        {"x", "a.mp4", "video/mp4"},
        {"x", "a.rtf", "application/rtf"},
        {"x", "a.txt", "text/plain"},
        {"", "assets/empty.txt", "text/plain"},
        // Anything unlisted is a document.
        {"x", "a.JS", "text/html"},
        {"x", "a.md", "text/html"},
        {"x", "a.", "text/html"},
        {"x", "assets/README", "text/html"},
        {"x", "js", "text/javascript"},
        {"x", "", "text/html"},
        // The last "." decides, even inside a folder name.
        {"x", "v1.2/file", "text/html"},
        {"x", "archive.tar.json", "application/json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desk::files::content_type(bytes_of(c.data), c.path), c.type)
            << '"' << c.path << "\" " << testing::PrintToString(c.data);
}

} // namespace
