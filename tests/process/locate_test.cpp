/*
 * Checks desk::locate_beside, which joins the bare name to the host's directory, or to that
 * directory's parent when its last component is exactly "deps". The suffix is added unless the
 * name already ends in it, compared byte for byte, so "moteur.EXE" still gets ".exe". A host of
 * "/" or a bare file name has no directory to search and yields no_parent_error as the error text.
 */
#include "platform/core/process/locate.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string host;
    std::string bare_name;
    std::string suffix;
    std::string found; // or the error text
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class LocateCases : public ::testing::TestWithParam<Case> {};

TEST_P(LocateCases, FindsTheProgramBesideTheHost) {
    const auto& c = GetParam();
    const auto found = desk::locate_beside(c.host, c.bare_name, c.suffix);
    // The path or the error text goes into one string, so each case compares against a single
    // field.
    EXPECT_EQ(found ? found->string() : found.error(), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, LocateCases,
    ::testing::Values(
        Case{"HostDirectory", "/opt/vd/host", "moteur", "", "/opt/vd/moteur"},
        Case{"DepsMeansParent", "/opt/vd/deps/host", "moteur", "", "/opt/vd/moteur"},
        Case{"DepsOnlyAsLastComponent", "/opt/deps/vd/host", "moteur", "", "/opt/deps/vd/moteur"},
        Case{"DepsIsCaseSensitive", "/opt/vd/Deps/host", "moteur", "", "/opt/vd/Deps/moteur"},
        Case{"DepsUnderRoot", "/deps/host", "moteur", "", "/moteur"},
        Case{"HostAtRoot", "/host", "moteur", "", "/moteur"},
        Case{"WindowsSuffixAppended", "/opt/vd/host", "moteur", ".exe", "/opt/vd/moteur.exe"},
        Case{"WindowsSuffixKept", "/opt/vd/host", "moteur.exe", ".exe", "/opt/vd/moteur.exe"},
        Case{"SuffixComparedExactly", "/opt/vd/host", "moteur.EXE", ".exe",
             "/opt/vd/moteur.EXE.exe"},
        Case{"OtherExtensionGetsSuffix", "/opt/vd/host", "moteur.v2", ".exe",
             "/opt/vd/moteur.v2.exe"},
        Case{"RootHasNoParent", "/", "moteur", "", std::string(desk::no_parent_error)},
        Case{"BareHostHasNoParent", "host", "moteur", "", std::string(desk::no_parent_error)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
