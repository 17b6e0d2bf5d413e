// The system registry as the start-with-log-on service needs it: two hives of keys holding
// typed values, with failures as HRESULT codes. Backends: the Windows registry, file-backed
// hives on Linux, and an in-memory registry for tests.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desk::registry {

enum class Hive { LocalMachine, CurrentUser };

// Access rights, as the Windows API spells them.
enum Access : std::uint32_t {
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_READ_WRITE = KEY_READ | KEY_WRITE, // 0x2001F
};

enum class ValueType : std::uint32_t {
    None = 0,
    Sz = 1,       // REG_SZ
    ExpandSz = 2, // REG_EXPAND_SZ
    Binary = 3,   // REG_BINARY
    Dword = 4,    // REG_DWORD
};

// A failure in HRESULT form: 0x80070000 + the system error number.
struct Error {
    std::uint32_t code;
    bool operator==(const Error&) const = default;
};

inline constexpr std::uint32_t win32_error(std::uint32_t n) { return 0x80070000u + n; }
inline constexpr Error NOT_FOUND{win32_error(2)};      // ERROR_FILE_NOT_FOUND
inline constexpr Error ACCESS_DENIED{win32_error(5)};  // ERROR_ACCESS_DENIED
inline constexpr Error INVALID_DATA{win32_error(13)};  // ERROR_INVALID_DATA
inline constexpr Error NO_UNICODE_TRANSLATION{win32_error(1113)};
// ERROR_BADDB: what stands where a value should be is not one (not a regular file, or larger
// than any value may be).
inline constexpr Error CORRUPT{win32_error(1009)};

// "<system message> (os error <code as signed 32-bit>)".
std::string error_text(Error error);

struct Value {
    ValueType type = ValueType::None;
    std::vector<std::uint8_t> data;
};

template <class T> using Result = std::expected<T, Error>;

class Key {
  public:
    virtual ~Key() = default; // closes the key
    virtual Result<void> set_value(std::string_view name, ValueType type,
                                   std::span<const std::uint8_t> data) = 0;
    virtual Result<Value> query_value(std::string_view name) = 0;
    virtual Result<void> delete_value(std::string_view name) = 0;
};

enum class Disposition { OpenExisting, CreateIfMissing };

class Registry {
  public:
    virtual ~Registry() = default;
    // `path` uses backslashes between key names, as in "SOFTWARE\\Microsoft".
    virtual Result<std::unique_ptr<Key>> open_key(Hive hive, std::string_view path, Access access,
                                                  Disposition disposition) = 0;
};

// Text as the registry stores it: UTF-16LE with its terminating NUL.
std::vector<std::uint8_t> to_registry_text(std::string_view utf8);

// A value read back as text: REG_SZ or REG_EXPAND_SZ (else INVALID_DATA), trailing NULs
// removed, valid UTF-16 (else NO_UNICODE_TRANSLATION).
Result<std::string> read_registry_text(const Value& value);

} // namespace desk::registry
