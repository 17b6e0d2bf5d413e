// Start at log-on over the in-memory registry: hive order, approval rules and error texts.
#include "platform/core/autostart/autostart.hpp"
#include "platform/core/registry/memory_registry.hpp"

#include <gtest/gtest.h>

#include "cas_lecture.hpp"

namespace {

using namespace desk;
using namespace desk::registry;

using essai::ETEINT;
using essai::MARQUE;
using essai::sz;

// The entry's value name matches the one the cas_lecture table writes, so the shared cases are
// seen by this entry.
StartupEntry entree(std::string chemin = "/opt/vd/vantorel-dudivu") {
    return {"Vantorel Dudivu", std::move(chemin), {"--minimized"}};
}

// Gives nullopt when the Run value is absent. The value is assumed to decode, since
// read_registry_text's result is dereferenced.
std::optional<std::string> texte_run(const MemoryRegistry& r, Hive hive) {
    auto v = r.get(hive, RUN_KEY, "Vantorel Dudivu");
    if (!v)
        return std::nullopt;
    return *read_registry_text(*v);
}

TEST(DemarrageAvecWindows, ActivationCommeUtilisateurOrdinaire) {
    MemoryRegistry r;
    // Refusing machine-wide writes stands in for an ordinary user, which drives enable to fall
    // back to the user's hive.
    r.refuse_writes(Hive::LocalMachine);
    // The approval key exists beforehand in the user's hive, and enable writes MARQUE there.
    // Without the key no approval value is written (see the administrator case).
    r.create_key(Hive::CurrentUser, APPROVED_KEY);
    Autostart a(r, entree());
    ASSERT_TRUE(a.enable());
    EXPECT_EQ(texte_run(r, Hive::CurrentUser), "/opt/vd/vantorel-dudivu --minimized");
    const auto brut = r.get(Hive::CurrentUser, RUN_KEY, "Vantorel Dudivu");
    EXPECT_EQ(brut->type, ValueType::Sz);
    // "/opt/vd/vantorel-dudivu --minimized" is 23 + 12 = 35 characters. With its NUL that makes 36
    // UTF-16 units, so 72 bytes.
    EXPECT_EQ(brut->data.size(), (35u + 1) * 2); // UTF-16LE, its NUL counted
    EXPECT_EQ(r.get(Hive::CurrentUser, APPROVED_KEY, "Vantorel Dudivu")->data, MARQUE);
    EXPECT_EQ(r.get(Hive::CurrentUser, APPROVED_KEY, "Vantorel Dudivu")->type, ValueType::Binary);
    EXPECT_FALSE(r.has_key(Hive::LocalMachine, RUN_KEY));
    EXPECT_EQ(a.is_enabled(), true);
}

TEST(DemarrageAvecWindows, ActivationCommeAdministrateur) {
    MemoryRegistry r;
    Autostart a(r, entree());
    ASSERT_TRUE(a.enable());
    // With machine writes allowed the entry goes to the machine hive, and the user's hive is left
    // without a Run key.
    EXPECT_TRUE(texte_run(r, Hive::LocalMachine));
    EXPECT_FALSE(r.has_key(Hive::CurrentUser, RUN_KEY));
    EXPECT_FALSE(r.has_key(Hive::LocalMachine, APPROVED_KEY)); // never created
}

TEST(DemarrageAvecWindows, CheminAvecBlancsNonCite) {
    MemoryRegistry r;
    // A path with blanks is written as it stands, with no quotes added around it.
    Autostart a(r, entree("/home/jo/Mes Programmes/vantorel-dudivu"));
    ASSERT_TRUE(a.enable());
    EXPECT_EQ(texte_run(r, Hive::LocalMachine),
              "/home/jo/Mes Programmes/vantorel-dudivu --minimized");
}

TEST(DemarrageAvecWindows, Lecture) {
    auto cas = essai::cas_lecture();
    cas.push_back({"refus de lecture",
                   [](Registry& r) {
                       // The cast holds because each case below is prepared on a MemoryRegistry.
                       // Failing the open of the machine Run key must surface as an error instead
                       // of being read as "no entry".
                       static_cast<MemoryRegistry&>(r).fail(Hive::LocalMachine, RUN_KEY,
                                                            Operation::Open, ACCESS_DENIED);
                   },
                   std::string("Access is denied. (os error -2147024891)")});
    for (const auto& c : cas) {
        // Each case starts from an empty registry, so no state leaks between cases.
        MemoryRegistry r;
        c.preparer(r);
        essai::verifier_lecture(c, Autostart(r, entree()).is_enabled());
    }
}

TEST(DemarrageAvecWindows, EchecsDeLActivation) {
    {   // another failure machine-wide: the user's hive is not touched
        MemoryRegistry r;
        // Only a refusal sends the entry to the user's hive. Any other machine-wide error is
        // returned with its system message and code.
        r.fail(Hive::LocalMachine, RUN_KEY, Operation::Set, Error{win32_error(112)});
        auto e = Autostart(r, entree()).enable();
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error(), "There is not enough space on the disk. (os error -2147024784)");
        EXPECT_FALSE(r.has_key(Hive::CurrentUser, RUN_KEY));
    }
    {   // an approval list that refuses machine-wide sends the entry to the user's hive
        MemoryRegistry r;
        // The machine approval key must exist so that the injected open failure on it is reached.
        r.create_key(Hive::LocalMachine, APPROVED_KEY);
        r.fail(Hive::LocalMachine, APPROVED_KEY, Operation::Open, ACCESS_DENIED);
        ASSERT_TRUE(Autostart(r, entree()).enable());
        EXPECT_TRUE(texte_run(r, Hive::LocalMachine)); // stays written
        EXPECT_TRUE(texte_run(r, Hive::CurrentUser));
    }
    {   // an approval key that fails otherwise fails the whole, the Run value staying
        MemoryRegistry r;
        r.create_key(Hive::CurrentUser, APPROVED_KEY);
        r.refuse_writes(Hive::LocalMachine);
        // The Run value is written before the approval value, so it stays when the approval write
        // fails.
        r.fail(Hive::CurrentUser, APPROVED_KEY, Operation::Set, Error{win32_error(31)});
        EXPECT_FALSE(Autostart(r, entree()).enable());
        EXPECT_TRUE(texte_run(r, Hive::CurrentUser));
    }
}

TEST(DemarrageAvecWindows, Desactivation) {
    {   // an ordinary user with a machine-wide entry: the user's goes, the machine's stays
        MemoryRegistry r;
        r.put(Hive::LocalMachine, RUN_KEY, "Vantorel Dudivu", sz("x --minimized"));
        r.put(Hive::CurrentUser, RUN_KEY, "Vantorel Dudivu", sz("x --minimized"));
        r.refuse_writes(Hive::LocalMachine);
        Autostart a(r, entree());
        ASSERT_TRUE(a.disable());
        EXPECT_FALSE(texte_run(r, Hive::CurrentUser));
        // The machine-wide entry still counts, so after the user's entry is removed the answer
        // stays on.
        EXPECT_EQ(a.is_enabled(), true);
    }
    {   // twice in a row, and on/off/on keeps the approval value
        MemoryRegistry r;
        r.create_key(Hive::LocalMachine, APPROVED_KEY);
        Autostart a(r, entree());
        ASSERT_TRUE(a.enable());
        ASSERT_TRUE(a.disable());
        // A second disable with nothing left to remove still succeeds.
        ASSERT_TRUE(a.disable());
        EXPECT_FALSE(texte_run(r, Hive::LocalMachine));
        EXPECT_EQ(r.get(Hive::LocalMachine, APPROVED_KEY, "Vantorel Dudivu")->data, MARQUE);
        EXPECT_EQ(a.is_enabled(), false);
        // Writing ETEINT by hand mimics another tool switching the entry off. The next enable must
        // put MARQUE back.
        r.put(Hive::LocalMachine, APPROVED_KEY, "Vantorel Dudivu", {ValueType::Binary, ETEINT});
        ASSERT_TRUE(a.enable());
        EXPECT_EQ(r.get(Hive::LocalMachine, APPROVED_KEY, "Vantorel Dudivu")->data, MARQUE);
        EXPECT_EQ(a.is_enabled(), true);
    }
    {   // another failure machine-wide is the outcome
        MemoryRegistry r;
        r.fail(Hive::LocalMachine, RUN_KEY, Operation::Open, Error{win32_error(31)});
        EXPECT_FALSE(Autostart(r, entree()).disable());
    }
}

TEST(TexteDuRegistre, Utf16EtCodes) {
    // A two-byte UTF-8 sequence becomes one UTF-16 unit and a four-byte one becomes a surrogate
    // pair, each followed by a NUL unit, in little-endian order.
    EXPECT_EQ(to_registry_text("\xC3\xA9"), (std::vector<std::uint8_t>{0xE9, 0, 0, 0}));
    EXPECT_EQ(to_registry_text("\xF0\x9F\x9B\xA9"),
              (std::vector<std::uint8_t>{0x3D, 0xD8, 0xE9, 0xDE, 0, 0}));
    // An invalid UTF-8 byte becomes U+FFFD instead of failing the conversion.
    EXPECT_EQ(to_registry_text("a\xFFz"), (std::vector<std::uint8_t>{'a', 0, 0xFD, 0xFF, 'z', 0, 0, 0}));
    // ExpandSz is read like Sz, and everything from the first NUL on is dropped.
    EXPECT_EQ(*read_registry_text({ValueType::ExpandSz, {'a', 0, 0, 0, 0, 0}}), "a");
    // When the system has no message for a code, the text gives the signed code and the error
    // FormatMessageW itself returned.
    EXPECT_EQ(error_text(Error{0x80070999}),
              "OS Error -2147022439 (FormatMessageW() returned error 317)");
}

} // namespace
