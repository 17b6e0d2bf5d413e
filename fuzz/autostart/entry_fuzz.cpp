// Feeds arbitrary bytes to the reader of start-at-log-on entries, as a desktop entry the user
// or another program left in the autostart folder, and holds it to its promises: an entry is
// read back through the "Run" key and its approval list without a fault, and a value that
// reads back is written again and read back the same.
#include "platform/core/registry/run_keys.hpp"
#include "platform/linux/registry/autostart_registry.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include <stdlib.h>

namespace {

namespace registry = desk::registry;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

struct Folders {
    std::filesystem::path root;
    Folders() {
        char pattern[] = "/tmp/desk-autostart-fuzz-XXXXXX";
        root = ::mkdtemp(pattern);
        for (const char* folder : {"machine", "user", "keys/machine", "keys/user"})
            std::filesystem::create_directories(root / folder);
    }
    ~Folders() { std::filesystem::remove_all(root); }
};

const Folders& folders() {
    static const Folders made;
    return made;
}

registry::AutostartRegistry registry_of(const Folders& f) {
    return registry::AutostartRegistry(
        registry::FileRegistry(f.root / "keys/machine", f.root / "keys/user"), f.root / "machine",
        f.root / "user");
}

std::optional<registry::Value> read_value(registry::Registry& keys, std::string_view path,
                                          std::string_view name) {
    auto key = keys.open_key(registry::Hive::CurrentUser, path, registry::KEY_READ,
                             registry::Disposition::OpenExisting);
    if (!key)
        return std::nullopt;
    auto value = (*key)->query_value(name);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Folders& f = folders();
    const auto entry = f.root / "user" / registry::autostart_file_name("fuzzed");
    std::ofstream(entry, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto keys = registry_of(f);

    const auto run = read_value(keys, registry::RUN_KEY, "fuzzed");
    (void)read_value(keys, registry::APPROVED_KEY, "fuzzed");
    if (run) {
        // What reads back can be written under another name and reads back the same.
        auto key = keys.open_key(registry::Hive::CurrentUser, registry::RUN_KEY,
                                 registry::KEY_READ_WRITE, registry::Disposition::CreateIfMissing);
        require(key.has_value(), "the Run key cannot be opened for writing");
        if ((*key)->set_value("again", run->type, run->data)) {
            const auto again = read_value(keys, registry::RUN_KEY, "again");
            require(again && again->type == run->type && again->data == run->data,
                    "a value read back does not survive being written again");
        }
        (void)(*key)->delete_value("again");
    }
    std::filesystem::remove(entry);
    return 0;
}
