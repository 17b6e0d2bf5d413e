#include "platform/linux/registry/autostart_registry.hpp"

#include "platform/core/io/escaped_name.hpp"
#include "platform/core/registry/run_keys.hpp"
#include "platform/linux/registry/command_line.hpp"
#include "platform/linux/registry/stored_file.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>

namespace desk::registry {
namespace fs = std::filesystem;

namespace {

constexpr const char* GROUP = "Desktop Entry";
constexpr const char* TYPE_KEY = "X-Desk-Registry-Type";
constexpr const char* DATA_KEY = "X-Desk-Registry-Data";
constexpr const char* APPROVAL_KEY = "X-Desk-StartupApproved";
constexpr const char* ENABLED_KEY = "X-GNOME-Autostart-enabled";

// What the approval value reads as when the entry's own switch was turned by someone else:
// Windows' marks for an approved and a switched-off entry.
constexpr std::array<std::uint8_t, 12> APPROVED_MARK{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<std::uint8_t, 12> SWITCHED_OFF_MARK{3,    0,    0,    0,    0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

using Bytes = std::vector<std::uint8_t>;
using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;

KeyFile new_key_file() {
    return KeyFile(g_key_file_new(), &g_key_file_free);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

std::optional<Bytes> from_hex(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    Bytes out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto [end, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, out[i], 16);
        if (ec != std::errc() || end != text.data() + 2 * i + 2)
            return std::nullopt;
    }
    return out;
}

std::optional<std::string> get_string(GKeyFile* file, const char* key) {
    gchar* value = g_key_file_get_string(file, GROUP, key, nullptr);
    if (value == nullptr)
        return std::nullopt;
    std::string out(value);
    g_free(value);
    return out;
}

bool get_flag(GKeyFile* file, const char* key, bool missing) {
    GError* error = nullptr;
    const bool value = g_key_file_get_boolean(file, GROUP, key, &error);
    if (error != nullptr) {
        g_error_free(error);
        return missing;
    }
    return value;
}

bool is_executable_file(std::string_view path) {
    const std::string p(path);
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// The program and arguments a "Run" value starts, when it is text that names a program.
std::optional<Argv> launch_of(const Value& value) {
    auto text = read_registry_text(value);
    if (!text)
        return std::nullopt;
    Argv argv = split_command_line(*text, is_executable_file);
    if (argv.empty() || argv.front().empty())
        return std::nullopt;
    return argv;
}

// Whether the value's own text reads as `argv`, the program being argv[0].
bool says_the_same(const Value& value, const Argv& argv) {
    auto text = read_registry_text(value);
    return text &&
           split_command_line(*text, [&](std::string_view p) { return p == argv[0]; }) == argv;
}

// What one value name holds in one autostart folder.
struct Stored {
    std::optional<Value> run;
    std::optional<Bytes> approval;
};

Result<std::optional<Bytes>> read_approval(GKeyFile* file) {
    auto hex = get_string(file, APPROVAL_KEY);
    if (!hex)
        return std::optional<Bytes>();
    auto bytes = from_hex(*hex);
    if (!bytes)
        return std::unexpected(CORRUPT);
    return bytes;
}

Result<KeyFile> parse(const std::string& text) {
    KeyFile file = new_key_file();
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                   nullptr) ||
        !g_key_file_has_group(file.get(), GROUP))
        return std::unexpected(CORRUPT);
    return file;
}

// An entry as the session sees it: its Exec is what runs, and its switch whether it runs. The
// value's kept bytes stand only while they say what Exec says, and the approval only while it
// agrees with the switch; otherwise what the session will do is what reads back. A program
// started through `link` is the program the link names; an entry without a program that is
// switched off hides the machine-wide entry of its name, so it reads as switched off.
Result<Stored> read_entry(GKeyFile* file, const fs::path& link) {
    Stored stored;
    std::optional<Argv> argv;
    if (auto exec = get_string(file, "Exec"))
        argv = parse_desktop_exec(*exec);
    bool link_gone = false;
    if (argv && argv->front() == link.string()) {
        std::error_code ec;
        const auto target = fs::read_symlink(link, ec);
        link_gone = static_cast<bool>(ec);
        if (link_gone)
            argv.reset(); // the session finds no program to start
        else
            argv->front() = target.string();
    }
    auto type = get_string(file, TYPE_KEY);
    auto data = get_string(file, DATA_KEY);
    if (type && data) {
        std::uint32_t t = 0;
        auto [end, ec] = std::from_chars(type->data(), type->data() + type->size(), t);
        auto bytes = from_hex(*data);
        if (ec != std::errc() || end != type->data() + type->size() || !bytes)
            return std::unexpected(CORRUPT);
        stored.run = Value{static_cast<ValueType>(t), std::move(*bytes)};
    }
    if (argv && !(stored.run && says_the_same(*stored.run, *argv)))
        stored.run = Value{ValueType::Sz, to_registry_text(join_command_line(*argv))};
    auto approval = read_approval(file);
    if (!approval)
        return std::unexpected(approval.error());
    stored.approval = std::move(*approval);
    const bool starts =
        !link_gone && !get_flag(file, "Hidden", false) && get_flag(file, ENABLED_KEY, true);
    if (argv || !starts) {
        if (starts != (!stored.approval || approval_allows(*stored.approval)))
            stored.approval = starts ? Bytes(APPROVED_MARK.begin(), APPROVED_MARK.end())
                                     : Bytes(SWITCHED_OFF_MARK.begin(), SWITCHED_OFF_MARK.end());
    }
    return stored;
}

bool switched_off(const Stored& stored) {
    return stored.approval && !approval_allows(*stored.approval);
}

// The entry's text. `argv` is what Exec starts (its program may be a link standing for the
// value's own); without a value, the entry only hides the machine-wide one of its name.
std::string render(std::string_view name, const Stored& stored, const std::optional<Argv>& argv) {
    KeyFile file = new_key_file();
    auto* f = file.get();
    const bool hiding = !stored.run && switched_off(stored);
    if (stored.run || hiding) {
        const bool starts = argv && !switched_off(stored);
        g_key_file_set_string(f, GROUP, "Type", "Application");
        g_key_file_set_string(f, GROUP, "Name", std::string(name).c_str());
        if (argv)
            g_key_file_set_string(f, GROUP, "Exec", desktop_exec(*argv).c_str());
        g_key_file_set_boolean(f, GROUP, "Hidden", !starts);
        g_key_file_set_boolean(f, GROUP, ENABLED_KEY, starts);
    }
    if (stored.run) {
        g_key_file_set_string(f, GROUP, TYPE_KEY,
                              std::to_string(static_cast<std::uint32_t>(stored.run->type)).c_str());
        g_key_file_set_string(f, GROUP, DATA_KEY, to_hex(stored.run->data).c_str());
    }
    if (stored.approval)
        g_key_file_set_string(f, GROUP, APPROVAL_KEY, to_hex(*stored.approval).c_str());
    gsize size = 0;
    gchar* text = g_key_file_to_data(f, &size, nullptr);
    std::string out(text, size);
    g_free(text);
    return out;
}

Result<void> remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(error_from_errno(errno));
    return {};
}

// A link at `link` to `target`, put in place in one step.
Result<void> replace_link(const fs::path& link, const fs::path& target) {
    fs::path temporary = link;
    temporary += ".new";
    std::error_code ec;
    fs::remove(temporary, ec);
    fs::create_symlink(target, temporary, ec);
    if (!ec)
        fs::rename(temporary, link, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return std::unexpected(error_from_errno(ec.value()));
    }
    return {};
}

// One hive's autostart folder: a name's entry, or the approval that waits for one. The user's
// folder also knows the machine-wide one, whose entry of the same name it overrides.
class Folder {
  public:
    explicit Folder(fs::path dir, std::optional<fs::path> overridden = std::nullopt)
        : dir_(std::move(dir)), overridden_(std::move(overridden)) {}

    Result<Stored> load(std::string_view name) const {
        auto text = read_stored_file(entry(name));
        const bool in_entry = text.has_value();
        if (!in_entry) {
            if (text.error() != NOT_FOUND)
                return std::unexpected(text.error());
            text = read_stored_file(waiting(name));
            if (!text)
                return text.error() == NOT_FOUND ? Result<Stored>(Stored{})
                                                 : std::unexpected(text.error());
        }
        auto file = parse(*text);
        if (!file)
            return std::unexpected(file.error());
        if (in_entry)
            return read_entry(file->get(), link(name));
        auto approval = read_approval(file->get());
        if (!approval)
            return std::unexpected(approval.error());
        return Stored{std::nullopt, std::move(*approval)};
    }

    // The new file is in place before the old one goes, so nothing is ever lost between them.
    // A switched-off approval without a value stays in an entry while the machine-wide folder
    // has one of that name: the session then skips that one too, as the approval says.
    Result<void> store(std::string_view name, const Stored& stored) const {
        if (stored.run || (switched_off(stored) && overrides(name))) {
            auto argv = stored.run ? launch_of(*stored.run) : std::nullopt;
            const bool linked = argv && !launchers_agree_on(argv->front()) &&
                                launchers_agree_on(link(name).string());
            if (linked) {
                if (auto made = replace_link(link(name), argv->front()); !made)
                    return made;
                argv->front() = link(name).string();
            }
            if (auto written = replace_stored_file(entry(name), render(name, stored, argv));
                !written)
                return written;
            if (auto removed = remove_file(waiting(name)); !removed)
                return removed;
            return linked ? Result<void>{} : remove_file(link(name));
        }
        if (stored.approval) {
            if (auto written =
                    replace_stored_file(waiting(name), render(name, stored, std::nullopt));
                !written)
                return written;
        } else if (auto removed = remove_file(waiting(name)); !removed) {
            return removed;
        }
        if (auto removed = remove_file(entry(name)); !removed)
            return removed;
        return remove_file(link(name));
    }

  private:
    fs::path entry(std::string_view name) const { return dir_ / autostart_file_name(name); }
    // Not a ".desktop" file: the session never reads it.
    fs::path waiting(std::string_view name) const {
        return dir_ / ("." + autostart_file_name(name) + ".approval");
    }
    // What Exec starts when every launcher would read the program's own path its own way: a
    // link with a plain name, which none of them reads amiss. Not a ".desktop" file either.
    fs::path link(std::string_view name) const {
        return dir_ / ("." + autostart_file_name(name) + ".program");
    }
    bool overrides(std::string_view name) const {
        std::error_code ec;
        return overridden_ &&
               fs::symlink_status(*overridden_ / autostart_file_name(name), ec).type() !=
                   fs::file_type::not_found;
    }

    fs::path dir_;
    std::optional<fs::path> overridden_;
};

class AutostartKey : public Key {
  public:
    AutostartKey(Folder folder, bool approvals, Access access)
        : folder_(std::move(folder)), approvals_(approvals), access_(access) {}

    Result<void> set_value(std::string_view name, ValueType type,
                           std::span<const std::uint8_t> data) override {
        if ((access_ & KEY_WRITE) != KEY_WRITE)
            return std::unexpected(ACCESS_DENIED);
        auto stored = folder_.load(name);
        if (!stored)
            return std::unexpected(stored.error());
        if (approvals_)
            stored->approval = Bytes(data.begin(), data.end());
        else
            stored->run = Value{type, Bytes(data.begin(), data.end())};
        return folder_.store(name, *stored);
    }

    Result<Value> query_value(std::string_view name) override {
        auto stored = folder_.load(name);
        if (!stored)
            return std::unexpected(stored.error());
        if (approvals_) {
            if (!stored->approval)
                return std::unexpected(NOT_FOUND);
            return Value{ValueType::Binary, std::move(*stored->approval)};
        }
        if (!stored->run)
            return std::unexpected(NOT_FOUND);
        return std::move(*stored->run);
    }

    Result<void> delete_value(std::string_view name) override {
        if ((access_ & KEY_WRITE) != KEY_WRITE)
            return std::unexpected(ACCESS_DENIED);
        auto stored = folder_.load(name);
        if (!stored)
            return std::unexpected(stored.error());
        const bool present = approvals_ ? stored->approval.has_value() : stored->run.has_value();
        if (!present)
            return std::unexpected(NOT_FOUND);
        if (approvals_)
            stored->approval.reset();
        else
            stored->run.reset();
        return folder_.store(name, *stored);
    }

  private:
    Folder folder_;
    bool approvals_;
    Access access_;
};

// Key paths compare as Windows compares them: without regard to ASCII case.
bool same_key(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return g_ascii_tolower(x) == g_ascii_tolower(y);
           });
}

fs::path machine_config_dir() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = dirs ? dirs : "";
    while (!list.empty()) {
        const auto colon = list.find(':');
        const auto first = list.substr(0, colon);
        if (!first.empty() && first.front() == '/')
            return fs::path(first);
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return "/etc/xdg";
}

} // namespace

std::string autostart_file_name(std::string_view value_name) {
    return io::escaped_name(value_name, '_',
                            [](unsigned char c, std::size_t i) {
                                return g_ascii_isalnum(c) || c == '-' || (c == '.' && i > 0);
                            }) +
           ".desktop";
}

AutostartRegistry::AutostartRegistry(FileRegistry other_keys, fs::path machine_autostart,
                                     UserFolder user_autostart)
    : other_keys_(std::move(other_keys)), machine_autostart_(std::move(machine_autostart)),
      user_autostart_(std::move(user_autostart)) {}

AutostartRegistry AutostartRegistry::from_environment() {
    return AutostartRegistry(FileRegistry::from_environment(), machine_config_dir() / "autostart",
                             user_config_folder("autostart"));
}

Result<fs::path> AutostartRegistry::autostart_folder(Hive hive) const {
    if (hive == Hive::LocalMachine)
        return machine_autostart_;
    return user_autostart_ ? Result<fs::path>(*user_autostart_) : std::unexpected(PATH_NOT_FOUND);
}

Result<std::unique_ptr<Key>> AutostartRegistry::open_key(Hive hive, std::string_view path,
                                                         Access access, Disposition disposition) {
    const bool run = same_key(path, RUN_KEY);
    if (!run && !same_key(path, APPROVED_KEY))
        return other_keys_.open_key(hive, path, access, disposition);
    auto dir = autostart_folder(hive);
    if (!dir)
        return std::unexpected(dir.error());
    if (auto opened = open_folder(*dir, access, disposition); !opened)
        return std::unexpected(opened.error());
    auto overridden =
        hive == Hive::CurrentUser ? std::optional<fs::path>(machine_autostart_) : std::nullopt;
    return std::make_unique<AutostartKey>(Folder(*dir, std::move(overridden)), !run, access);
}

} // namespace desk::registry
