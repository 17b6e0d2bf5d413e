#include "platform/core/permissions/origin.hpp"

#include <gtest/gtest.h>

namespace {

using desk::CallOrigin;

struct OriginCase {
    const char* address;
    CallOrigin linux_web_view;   // content under the custom scheme, no loopback names
    CallOrigin loopback_mapping; // content base "http://desk.localhost", names "desk", "extra"
};

class Origin : public testing::TestWithParam<OriginCase> {};

TEST_P(Origin, LocalOnlyForTheHostsOwnContent) {
    const auto& c = GetParam();
    const desk::OriginRule custom_scheme{"desk://localhost", {}};
    const desk::OriginRule loopback{"http://desk.localhost", {"desk", "extra"}};
    EXPECT_EQ(desk::classify_origin(custom_scheme, c.address), c.linux_web_view) << c.address;
    EXPECT_EQ(desk::classify_origin(loopback, c.address), c.loopback_mapping) << c.address;
}

constexpr auto L = CallOrigin::local;
constexpr auto R = CallOrigin::remote;

INSTANTIATE_TEST_SUITE_P(
    Cases, Origin,
    testing::Values(
        // The content base, with or without a path, any case of scheme and host.
        OriginCase{"desk://localhost", L, R}, OriginCase{"desk://localhost/", L, R},
        OriginCase{"desk://localhost/index.html?x#y", L, R}, OriginCase{"DESK://LocalHost/", L, R},
        OriginCase{"desk://localhost:1234/", R, R}, OriginCase{"desk://other/", R, R},
        OriginCase{"desk:localhost", R, R},
        // Loopback host names over http and https, any port (rules 1 and 3).
        OriginCase{"http://desk.localhost", R, L}, OriginCase{"https://desk.localhost/", R, L},
        OriginCase{"http://desk.localhost:80/", R, L},
        OriginCase{"http://desk.localhost:8080/", R, L},
        OriginCase{"https://extra.localhost/", R, L}, OriginCase{"ws://desk.localhost/", R, R},
        OriginCase{"http://other.localhost/", R, R}, OriginCase{"http://localhost/", R, R},
        OriginCase{"http://desk.localhost.evil.test/", R, R},
        OriginCase{"http://desk.localhost@evil.test/", R, R},
        OriginCase{"http://evil.test\\@desk.localhost/", R, R},
        OriginCase{"http://desk.localhost:99999/", R, R},
        OriginCase{"http://desk.localhost:-1/", R, R},
        // Remote pages and addresses that are no origin at all.
        OriginCase{"https://example.test/", R, R}, OriginCase{"http://localhost:1430/", R, R},
        OriginCase{"file:///index.html", R, R}, OriginCase{"about:blank", R, R},
        OriginCase{"data:text/html,x", R, R}, OriginCase{"null", R, R}, OriginCase{"", R, R},
        OriginCase{"://localhost", R, R}));

} // namespace
