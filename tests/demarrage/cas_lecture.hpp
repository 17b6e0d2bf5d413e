// The answers of "is start at log-on on" for the states a registry can be in, written through
// the registry interface so that every backend is held to the same table.
#pragma once

#include "platform/core/autostart/autostart.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace essai {

using namespace desk::registry;

// MARQUE is the approval value that enabling writes. ETEINT is an approval value that the cases
// read as switched off.
inline const std::vector<std::uint8_t> MARQUE{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline const std::vector<std::uint8_t> ETEINT{3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

inline void poser(Registry& r, Hive hive, std::string_view cle, const Value& valeur) {
    // The key is created when missing, so a case can place a value in a hive or key that does not
    // exist yet. The value name is fixed, matching the entry name every backend is asked about.
    auto k = r.open_key(hive, cle, KEY_READ_WRITE, Disposition::CreateIfMissing);
    if (!k || !(*k)->set_value("Vantorel Dudivu", valeur.type, valeur.data))
        throw std::runtime_error("cannot arrange the registry");
}

// Sz values hold their text as converted by to_registry_text, the same conversion the backends
// read back.
inline Value sz(std::string_view s) {
    return {ValueType::Sz, to_registry_text(s)};
}
inline Value binaire(std::vector<std::uint8_t> octets) {
    return {ValueType::Binary, std::move(octets)};
}

struct CasLecture {
    const char* nom;
    std::function<void(Registry&)> preparer;
    // A bool is the expected answer of is_enabled. A string is a suffix that the error text must
    // end with, so only the trailing OS error code is pinned.
    std::variant<bool, std::string> attendu; // the answer, or the end of the error text
};

inline std::vector<CasLecture> cas_lecture() {
    constexpr auto U = Hive::CurrentUser;
    constexpr auto M = Hive::LocalMachine;
    return {
        {"rien", [](Registry&) {}, false},
        {"entree sans approbation", [](Registry& r) { poser(r, U, RUN_KEY, sz("x --minimized")); },
         true},
        {"approuvee",
         [](Registry& r) {
             poser(r, U, RUN_KEY, sz("x"));
             poser(r, U, APPROVED_KEY, binaire(MARQUE));
         },
         true},
        {"eteinte",
         [](Registry& r) {
             poser(r, U, RUN_KEY, sz("x"));
             poser(r, U, APPROVED_KEY, binaire(ETEINT));
         },
         false},
        {"approbation courte",
         [](Registry& r) {
             poser(r, U, RUN_KEY, sz("x"));
             // An approval value shorter than MARQUE and ETEINT still reads as on.
             poser(r, U, APPROVED_KEY, binaire({3, 1, 1, 1, 1, 1, 1}));
         },
         true},
        {"eteinte seulement pour la machine",
         [](Registry& r) {
             poser(r, U, RUN_KEY, sz("x"));
             // A switched-off approval in the machine hive turns off an entry in the user's hive.
             poser(r, M, APPROVED_KEY, binaire(ETEINT));
         },
         false},
        {"approbation sans entree", [](Registry& r) { poser(r, U, APPROVED_KEY, binaire(MARQUE)); },
         false},
        {"autre programme", [](Registry& r) { poser(r, M, RUN_KEY, sz("C:\\autre.exe")); }, true},
        {"valeur REG_DWORD",
         [](Registry& r) {
             // A Run value of the wrong type is an error, not an answer.
             poser(r, M, RUN_KEY, {ValueType::Dword, {1, 0, 0, 0}});
         },
         std::string("(os error -2147024883)")},
        {"UTF-16 invalide",
         [](Registry& r) {
             // The Sz data is not valid UTF-16, so reading it fails rather than yielding text.
             poser(r, U, RUN_KEY, {ValueType::Sz, {0x00, 0xD8, 0x41, 0x00, 0, 0}});
         },
         std::string("(os error -2147023783)")},
    };
}

// Checks one case's answer, naming the case on failure.
inline void verifier_lecture(const CasLecture& c, const std::expected<bool, std::string>& lu) {
    if (std::holds_alternative<bool>(c.attendu)) {
        // ASSERT only returns from this helper, so the caller's loop goes on to the next case.
        // Printing lu.error() on this path is reached only when lu holds an error.
        ASSERT_TRUE(lu) << c.nom << ": " << lu.error();
        EXPECT_EQ(*lu, std::get<bool>(c.attendu)) << c.nom;
    } else {
        ASSERT_FALSE(lu) << c.nom;
        EXPECT_TRUE(lu.error().ends_with(std::get<std::string>(c.attendu)))
            << c.nom << ": " << lu.error();
    }
}

} // namespace essai
