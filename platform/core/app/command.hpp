// A call of a host operation from a page, as the service that handles it receives it, and the
// answer it gives back.
#pragma once

#include <boost/json/value.hpp>

#include <expected>
#include <string>

namespace desk {

struct CommandCall {
    std::string operation;     // the operation's name alone, without its service
    boost::json::value args;   // the page's argument record (null when it sent none)
    std::string window_label;  // as the web view reports it
    std::string webview_label; // as the web view reports it
};

// The operation's value, or the text the page's promise rejects with.
using CommandResult = std::expected<boost::json::value, std::string>;

} // namespace desk
