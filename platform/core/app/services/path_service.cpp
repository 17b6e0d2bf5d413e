// The page's path operations: the application's directories and plain path arithmetic on the
// host's own path rules.
#include "platform/core/app/host_handle.hpp"
#include "platform/core/app/services/json_args.hpp"
#include "platform/core/app/services/services.hpp"
#include "platform/core/folders/base_dirs.hpp"

#include <boost/json/array.hpp>
#include <boost/json/string.hpp>

#include <filesystem>
#include <functional>
#include <map>

namespace desk {

namespace {

namespace fs = std::filesystem;
using PathResult = std::expected<fs::path, std::string>;

// Answers the path as a JSON string in the host's native format, or passes the error through.
CommandResult path_answer(const PathResult& path) {
    if (!path)
        return std::unexpected(path.error());
    return boost::json::value(boost::json::string(path->string()));
}

// Any failure from `base_dir` becomes the single text "unknown path".
PathResult xdg(const char* variable, const char* fallback) {
    auto folder = folders::base_dir(variable, fallback);
    if (!folder)
        return std::unexpected(std::string("unknown path"));
    return *folder;
}

PathResult directory(const HostHandle& app, std::string_view name) {
    const Paths& paths = app.paths();
    // The table is built once. "AppConfig" resolves to the same directory as "AppData", and
    // "Resource" to the same as "Executable".
    static const std::map<std::string, std::function<PathResult(const Paths&)>, std::less<>> table =
        {
            {"AppData", [](const Paths& p) { return p.app_data_dir(); }},
            {"AppConfig", [](const Paths& p) { return p.app_data_dir(); }},
            {"AppLocalData", [](const Paths& p) { return p.app_local_data_dir(); }},
            {"AppLog", [](const Paths& p) { return p.app_log_dir(); }},
            {"AppCache",
             [](const Paths& p) -> PathResult {
                 auto base = xdg("XDG_CACHE_HOME", ".cache");
                 // The application identifier is appended under the cache base, and a failed base
                 // is returned unchanged.
                 return base ? PathResult(*base / p.identifier()) : base;
             }},
            {"Data", [](const Paths& p) { return p.local_data_dir(); }},
            {"LocalData", [](const Paths& p) { return p.local_data_dir(); }},
            {"Config", [](const Paths& p) { return p.roaming_data_dir(); }},
            {"Cache", [](const Paths&) { return xdg("XDG_CACHE_HOME", ".cache"); }},
            {"Home", [](const Paths&) { return xdg("HOME", ""); }},
            {"Temp", [](const Paths&) { return PathResult(fs::temp_directory_path()); }},
            {"Executable", [](const Paths& p) { return p.executable_dir(); }},
            {"Resource", [](const Paths& p) { return p.executable_dir(); }},
        };
    auto found = table.find(name);
    if (found == table.end())
        return std::unexpected("unknown directory: " + std::string(name));
    return found->second(paths);
}

std::expected<std::vector<std::string>, std::string> texts(const boost::json::value& args,
                                                           std::string_view name) {
    // One non-string element rejects the whole list.
    const auto* list = args::field(args, name);
    if (!list || !list->is_array())
        return std::unexpected("invalid args `" + std::string(name) + "`: expected an array");
    std::vector<std::string> out;
    for (const auto& item : list->as_array()) {
        if (!item.is_string())
            return std::unexpected("invalid args `" + std::string(name) + "`: expected strings");
        out.emplace_back(item.as_string());
    }
    return out;
}

fs::path joined(const std::vector<std::string>& parts) {
    fs::path out;
    // `/=` replaces the accumulated path when a part is absolute, so ["a", "/b", "c"] gives
    // "/b/c". An empty list gives an empty path.
    for (const auto& part : parts)
        out /= part;
    return out;
}

class PathService final : public Service {
  public:
    std::string_view identifier() const override { return "path"; }

    std::optional<CommandResult> handle(const HostHandle& app, const CommandCall& call) override {
        const std::string& op = call.operation;
        if (op == "resolve_directory") {
            auto name = args::text(call.args, "directory");
            if (!name)
                return std::unexpected(name.error());
            auto base = directory(app, *name);
            if (base)
                if (auto sub = args::optional_text(call.args, "path"))
                    base = *base / *sub;
            return path_answer(base);
        }
        if (op == "resolve" || op == "join" || op == "normalize") {
            std::vector<std::string> parts;
            if (op == "normalize") {
                auto one = args::text(call.args, "path");
                if (!one)
                    return std::unexpected(one.error());
                parts.push_back(*one);
            } else {
                auto many = texts(call.args, "paths");
                if (!many)
                    return std::unexpected(many.error());
                parts = std::move(*many);
            }
            fs::path path = joined(parts);
            // Only "resolve" anchors the path at the current directory. All three operations then
            // normalize lexically, without touching the disk, e.g. "a/./b/../c" becomes "a/c".
            if (op == "resolve")
                path = fs::absolute(path);
            return path_answer(path.lexically_normal());
        }
        // Read before the operation check, but its error is reported only for the four operations
        // below. Any other operation is left unhandled.
        auto path = args::text(call.args, "path");
        if (op == "dirname" || op == "extname" || op == "basename" || op == "is_absolute") {
            if (!path)
                return std::unexpected(path.error());
            fs::path p(*path);
            if (op == "is_absolute")
                return boost::json::value(p.is_absolute());
            if (op == "dirname") {
                // "file.txt" has no parent path, and the root is its own parent, so both are
                // rejected.
                if (!p.has_parent_path() || p.parent_path() == p)
                    return std::unexpected(std::string("path has no parent"));
                return path_answer(p.parent_path());
            }
            if (op == "extname") {
                if (!p.has_extension())
                    return std::unexpected(std::string("path has no extension"));
                // The leading dot is dropped: "a.tar.gz" gives "gz".
                return path_answer(fs::path(p.extension().string().substr(1)));
            }
            std::string base = p.filename().string();
            // The suffix is stripped only when the name is longer than it. "a.txt" with ".txt"
            // gives "a", while ".txt" with ".txt" stays ".txt".
            if (auto ext = args::optional_text(call.args, "ext");
                ext && base.size() > ext->size() && base.ends_with(*ext))
                base.resize(base.size() - ext->size());
            return path_answer(fs::path(base));
        }
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<Service> make_path_service() {
    return std::make_unique<PathService>();
}

} // namespace desk
