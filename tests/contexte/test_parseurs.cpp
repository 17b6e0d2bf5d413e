// The semantic-version and URL readers used for the context's constant texts.
#include "platform/core/context/semver.hpp"
#include "platform/core/context/url.hpp"

#include <gtest/gtest.h>

namespace {

struct CasVersion {
    const char* texte;
    bool valide;
    const char* forme; // the printed form when valid
};

// The invalid cases cover leading zeros in numeric parts, both in the core and in pre-release
// identifiers, plus empty identifiers, an empty pre-release or build, a trailing blank, a prefix
// and a character outside the identifier set. 18446744073709551615 is 2^64-1, so the core parts
// are read as 64-bit unsigned numbers, and a single step past it must fail rather than wrap.
TEST(SemVer, Grammaire) {
    const CasVersion cas[] = {
        {"0.2.0", true, "0.2.0"},
        {"1.0.0-alpha.1+build.5", true, "1.0.0-alpha.1+build.5"},
        {"1.0.0-0A.is.legal", true, "1.0.0-0A.is.legal"},
        {"1.0.0+001", true, "1.0.0+001"}, // build identifiers may have leading zeros
        {"18446744073709551615.0.0", true, "18446744073709551615.0.0"},
        {"0.2", false, nullptr},
        {"", false, nullptr},
        {"01.2.3", false, nullptr},
        {"1.2.3-01", false, nullptr},
        {"1.2.3-", false, nullptr},
        {"1.2.3-a..b", false, nullptr},
        {"1.2.3+", false, nullptr},
        {"1.2.3 ", false, nullptr},
        {"v1.2.3", false, nullptr},
        {"1.2.3-a_b", false, nullptr},
        {"18446744073709551616.0.0", false, nullptr},
    };
    for (const auto& c : cas) {
        auto v = desk::parse_semver(c.texte);
        EXPECT_EQ(v.has_value(), c.valide) << c.texte;
        // Every invalid case has a null printed form, so the round trip through to_string is
        // checked only for texts that parse.
        if (v && c.forme)
            EXPECT_EQ(v->to_string(), c.forme);
    }
}

TEST(SemVer, Precedence) {
    // Each neighbour pair exercises one precedence rule: a longer identifier list ranks higher
    // (alpha < alpha.1), a numeric identifier ranks below an alphanumeric one (alpha.1 <
    // alpha.beta), numbers compare by value (beta.2 < beta.11), and any pre-release ranks below
    // its release.
    const char* ordre[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                           "1.0.1",            "1.1.0",         "2.0.0"};
    // Only adjacent pairs are compared, so the whole order rests on the comparison being
    // transitive. The i + 1 bound keeps the last element from being paired with one past the end.
    for (std::size_t i = 0; i + 1 < std::size(ordre); ++i)
        EXPECT_LT(*desk::parse_semver(ordre[i]), *desk::parse_semver(ordre[i + 1]))
            << ordre[i] << " < " << ordre[i + 1];
    // Build metadata takes no part in precedence, so two versions that differ only after '+'
    // compare equal.
    EXPECT_EQ(*desk::parse_semver("1.0.0+a"), *desk::parse_semver("1.0.0+b"));
}

struct CasUrl {
    const char* texte;
    const char* href; // nullptr when the text is not a URL
};

TEST(Url, LectureEtForme) {
    // The normalised href trims surrounding blanks, lower-cases the scheme and the host, drops the
    // default port 80 and turns an empty path into "/". A bracketed IPv6 host keeps its brackets.
    // A port above 65535 and an unclosed bracket are rejected.
    const CasUrl cas[] = {
        {"http://localhost:1430/", "http://localhost:1430/"},
        {"http://localhost:1430", "http://localhost:1430/"},
        {"  HTTP://LocalHost:80/a?b#c ", "http://localhost/a?b#c"},
        {"ws://127.0.0.1:8766", "ws://127.0.0.1:8766/"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"http://localhost:99999/", nullptr},
        {"http://", nullptr},
        {"localhost:1430", "localhost:1430"}, // a scheme of its own, as browsers read it
        {"pas une url", nullptr},
        {"http://[::1/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cas) {
        auto u = desk::parse_url(c.texte);
        // Whether the text parses must agree with whether an href is expected. The href itself is
        // compared only when both say yes.
        EXPECT_EQ(u.has_value(), c.href != nullptr) << c.texte;
        if (u && c.href)
            EXPECT_EQ(u->href(), c.href) << c.texte;
    }
}

} // namespace
