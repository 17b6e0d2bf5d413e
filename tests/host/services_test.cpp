// The framework's services as the page reaches them, on a headless host: window queries and
// changes, paths, events delivered into pages, menus, tray icons, images and resources.
#include "platform/core/app/services/framework_services.hpp"
#include "platform/core/app/services/services.hpp"
#include "platform/core/app/testing/headless_host.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace {

struct Host {
    desk::testing::HeadlessHost headless{[] {
        desk::testing::HeadlessOptions options;
        options.services = desk::framework_services();
        options.environment = [](std::string_view name) -> std::optional<std::string> {
            if (name == "HOME")
                return "/home/u";
            return std::nullopt;
        };
        return options;
    }()};

    // "ok <json>", "error <text>" or "unhandled"; each block of bytes the answer carries follows
    // its JSON as " <b0,b1,...>". A fault thrown by the operation is answered with its text, as
    // the bridge answers it. `bytes` are the blocks the page sends beside `args`.
    std::string call(std::string_view service, const std::string& operation,
                     const std::string& args = "{}", const std::string& from = "main",
                     const std::vector<std::vector<std::uint8_t>>& bytes = {}) {
        std::vector<desk::ByteBlock> blocks;
        for (const auto& block : bytes)
            blocks.push_back(std::make_shared<std::vector<std::uint8_t>>(block));
        for (const auto& candidate : headless.handle().core().services()) {
            if (candidate->identifier() != service)
                continue;
            std::optional<desk::CommandResult> result;
            try {
                result = candidate->handle(
                    headless.handle(), {operation, boost::json::parse(args), from, from, blocks});
            } catch (const std::exception& fault) {
                return std::string("error ") + fault.what();
            }
            if (!result)
                return "unhandled";
            if (!*result)
                return "error " + result->error();
            std::string answer = "ok " + boost::json::serialize((*result)->json);
            for (const auto& block : (*result)->bytes) {
                answer += " <";
                for (std::size_t i = 0; i < block->size(); ++i)
                    answer += (i ? "," : "") + std::to_string((*block)[i]);
                answer += ">";
            }
            return answer;
        }
        return "no service";
    }
    desk::testing::FakeWindow& main() { return *headless.window("main"); }
};

struct Case {
    std::string service, operation, args, expected;
};

void check_all(Host& host, std::initializer_list<Case> cases) {
    for (const auto& c : cases)
        EXPECT_EQ(host.call(c.service, c.operation, c.args), c.expected)
            << c.service << "|" << c.operation << " " << c.args;
}

TEST(WindowService, AnswersQueriesAndChangesForTheCallersWindowOrTheNamedOne) {
    Host host;
    check_all(
        host,
        {
            {"window", "is_visible", "{}", "ok false"},
            {"window", "minimize", "{}", "ok null"},
            {"window", "is_minimized", R"({"label":"main"})", "ok true"},
            {"window", "inner_size", "{}", R"(ok {"width":460,"height":640})"},
            {"window", "list", "{}", R"(ok ["main"])"},
            {"window", "is_visible", R"({"label":"other"})", "error window not found: other"},
            {"window", "monitor_from_point", R"({"x":1})",
             "error invalid args `y`: expected a position in pixels"},
            {"window", "activity_name", "{}", "error activity_name is only available on Android"},
            {"window", "set_badge_count", "{}", "unhandled"},
        });
    EXPECT_EQ(host.main().calls(), (std::vector<std::string>{"minimize"}));
}

// A point lies on the monitor whose pixel holds it: a fraction left of or above a monitor's
// first pixel is on the monitor beside it, or on none.
TEST(WindowService, AMonitorFromAPointIsTheOneWhosePixelHoldsIt) {
    Host host;
    host.main().set_monitors(
        {{"gauche", {-1920, 0}, {1920, 1080}, 1.0}, {"droite", {0, 0}, {1920, 1080}, 1.0}});
    const std::pair<const char*, const char*> rows[] = {
        {R"({"x":-0.5,"y":10})", "gauche"},
        {R"({"x":-0.0001,"y":0})", "gauche"},
        {R"({"x":0,"y":0})", "droite"},
        {R"({"x":0.5,"y":1079.75})", "droite"},
        {R"({"x":-1920,"y":0.5})", "gauche"},
        {R"({"x":-1920.25,"y":5})", "none"},
        {R"({"x":5,"y":-0.25})", "none"},
        {R"({"x":1919.99,"y":1080})", "none"},
        {R"({"x":1919.99,"y":1079.99})", "droite"},
    };
    for (const auto& [point, expected] : rows) {
        const auto answer = host.call("window", "monitor_from_point", point);
        std::string name = answer.substr(0, 3) == "ok " ? "none" : answer;
        if (answer.starts_with("ok {"))
            name = boost::json::parse(answer.substr(3)).at("name").as_string().c_str();
        EXPECT_EQ(name, expected) << point;
    }
}

TEST(WindowService, TheMaximiseToggleLeavesAWindowThatCannotBeResizedAlone) {
    Host host; // the fake window is not resizable
    EXPECT_EQ(host.call("window", "internal_toggle_maximize"), "ok null");
    EXPECT_EQ(host.main().calls(), std::vector<std::string>{});
    EXPECT_EQ(host.call("window", "toggle_maximize"), "ok null");
    EXPECT_EQ(host.main().calls(), std::vector<std::string>{"toggle_maximize"});
}

TEST(AppAndWebviewServices, DescribeTheApplicationAndItsWebViews) {
    Host host;
    check_all(host, {
                        {"app", "identifier", "{}", R"(ok "com.example.headless")"},
                        {"app", "supports_multiple_windows", "{}", "ok true"},
                        {"app", "register_listener", "{}",
                         "error register_listener is only available on Android"},
                        {"app", "set_dock_visibility", "{}",
                         "error set_dock_visibility is only available on macOS"},
                        {"webview", "list", "{}", R"(ok [{"label":"main","windowLabel":"main"}])"},
                        {"webview", "position", "{}", R"(ok {"x":0,"y":0})"},
                        {"webview", "internal_toggle_devtools", "{}", "ok null"},
                    });
}

TEST(PathService, ResolvesTheApplicationsDirectoriesAndWorksOnPaths) {
    Host host;
    check_all(host, {
                        {"path", "resolve_directory", R"({"directory":"AppData"})",
                         R"(ok "/home/u/.config/com.example.headless")"},
                        {"path", "resolve_directory", R"({"directory":"AppLog","path":"x.log"})",
                         R"(ok "/home/u/.local/share/com.example.headless/logs/x.log")"},
                        {"path", "resolve_directory", R"({"directory":"Nowhere"})",
                         "error unknown directory: Nowhere"},
                        {"path", "join", R"({"paths":["/a","b/../c","d"]})", R"(ok "/a/c/d")"},
                        {"path", "normalize", R"({"path":"/a/./b//c/.."})", R"(ok "/a/b/")"},
                        {"path", "dirname", R"({"path":"/a/b.txt"})", R"(ok "/a")"},
                        {"path", "dirname", R"({"path":"/"})", "error path has no parent"},
                        {"path", "extname", R"({"path":"/a/b.tar.gz"})", R"(ok "gz")"},
                        {"path", "extname", R"({"path":"/a/b"})", "error path has no extension"},
                        {"path", "basename", R"({"path":"/a/b.txt","ext":".txt"})", R"(ok "b")"},
                        {"path", "is_absolute", R"({"path":"a/b"})", "ok false"},
                        {"path", "join", R"({"paths":"a"})",
                         "error invalid args `paths`: expected an array"},
                    });
}

TEST(EventService, DeliversEventsToTheListenersOfThePageAndStopsAfterUnlisten) {
    Host host;
    EXPECT_EQ(host.call("event", "listen", R"({"event":"ping","handler":7})"), "ok 1");
    EXPECT_EQ(host.call("event", "listen", R"({"event":"other","handler":8})"), "ok 2");
    EXPECT_EQ(host.call("event", "emit", R"({"event":"ping","payload":{"n":1}})"), "ok null");
    EXPECT_EQ(host.call("event", "emit_to",
                        R"({"event":"ping","target":{"kind":"Webview","label":"elsewhere"}})"),
              "ok null");
    EXPECT_EQ(host.call("event", "unlisten", R"({"event":"ping","eventId":1})"), "ok null");
    EXPECT_EQ(host.call("event", "emit", R"({"event":"ping"})"), "ok null");
    EXPECT_EQ(
        host.main().scripts(),
        std::vector<std::string>{
            R"(window.__DESK__ && window.__DESK__.__deliver(7, {"event":"ping","id":1,"payload":{"n":1}});)"});
    EXPECT_EQ(host.call("event", "emit", R"({"event":"bad name!"})"),
              "error invalid event name `bad name!`: letters, digits, '-', '/', ':' and '_' only");
}

TEST(MenuService, BuildsChangesAndArrangesMenusFromThePage) {
    Host host;
    check_all(
        host,
        {
            {"menu", "new", R"({"kind":"Menu","options":{"id":"m"}})", R"(ok [1,"m"])"},
            {"menu", "new", R"({"kind":"MenuItem","options":{"id":"a","text":"A"}})",
             R"(ok [2,"a"])"},
            {"menu", "new", R"({"kind":"Check","options":{"id":"c","text":"C"}})", R"(ok [3,"c"])"},
            {"menu", "append", R"({"rid":1,"items":[[2,"MenuItem"],[3,"Check"]]})", "ok null"},
            {"menu", "insert",
             R"({"rid":1,"position":1,"items":[{"kind":"Predefined","item":"Separator","id":"s"}]})",
             "ok null"},
            {"menu", "items", R"({"rid":1})",
             R"(ok [[2,"MenuItem","a"],[4,"Predefined","s"],[3,"Check","c"]])"},
            {"menu", "get", R"({"rid":1,"id":"c"})", R"(ok [3,"Check","c"])"},
            {"menu", "set_text", R"({"rid":2,"text":"B"})", "ok null"},
            {"menu", "text", R"({"rid":2})", R"(ok "B")"},
            {"menu", "set_checked", R"({"rid":3,"checked":true})", "ok null"},
            {"menu", "is_checked", R"({"rid":3})", "ok true"},
            {"menu", "is_checked", R"({"rid":2})", "error not a check menu item"},
            {"menu", "remove_at", R"({"rid":1,"position":1})", R"(ok [4,"Predefined","s"])"},
            {"menu", "append", R"({"rid":2,"items":[]})", "error this menu item holds no items"},
            {"menu", "set_as_window_menu", R"({"rid":1})", "ok null"},
            {"menu", "popup", R"({"rid":1,"at":{"x":5,"y":6}})", "ok null"},
            {"menu", "set_as_macos_help_menu", R"({"rid":1})",
             "error set_as_macos_help_menu is only available on macOS"},
            {"menu", "text", R"({"rid":99})", "error menu not found: 99"},
        });
}

TEST(MenuService, AChosenItemCallsThePagesCallbackWithItsId) {
    Host host;
    ASSERT_EQ(host.call("menu", "new", R"({"kind":"MenuItem","options":{"id":"go"},"handler":3})"),
              R"(ok [1,"go"])");
    auto node = host.headless.handle().core().resources().get<desk::MenuNode>(1);
    host.headless.handle().core().on_menu_choice({}, desk::MenuChoice{"go", node});
    EXPECT_EQ(
        host.main().scripts(),
        std::vector<std::string>{R"(window.__DESK__ && window.__DESK__.__deliver(3, "go");)"});
}

TEST(TrayService, MakesChangesAndRemovesTrayIconsWhoseEventsReachThePage) {
    Host host;
    check_all(host, {
                        {"tray", "new", R"({"options":{"id":"t","tooltip":"tip"},"handler":5})",
                         R"(ok [1,"t"])"},
                        {"tray", "set_tooltip", R"({"rid":1,"tooltip":"other"})", "ok null"},
                        {"tray", "set_icon",
                         R"({"rid":1,"icon":{"rgba":[1,2,3,4],"width":1,"height":1}})", "ok null"},
                        {"tray", "set_visible", R"({"rid":1,"visible":false})", "ok null"},
                        {"tray", "set_icon_as_template", R"({"rid":1,"asTemplate":true})",
                         "error set_icon_as_template is only available on macOS"},
                        {"tray", "get_by_id", R"({"id":"t"})", "ok 2"},
                        {"tray", "get_by_id", R"({"id":"none"})", "ok null"},
                    });
    const auto& tray = host.headless.trays().at("t");
    EXPECT_EQ(tray.tooltip, "other");
    EXPECT_FALSE(tray.visible);
    ASSERT_TRUE(tray.icon);
    EXPECT_EQ(tray.icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));

    desk::TrayEvent event;
    event.id = "t";
    host.headless.click_tray(event, "t");
    ASSERT_EQ(host.main().scripts().size(), 1u);
    EXPECT_NE(host.main().scripts()[0].find(R"("type":"Click")"), std::string::npos);

    EXPECT_EQ(host.call("tray", "remove_by_id", R"({"id":"t"})"), "ok null");
    EXPECT_TRUE(host.headless.trays().empty());
}

// Ids, positions and codes from the page are whole numbers within their type's range: anything
// else is refused with the field's name, never rounded, cast or answered with a library's text.
TEST(PageNumbers, OutOfRangeOrFractionalNumbersAreRefusedByName) {
    Host host;
    const std::string handler = "error invalid args `handler`: expected a whole number";
    const std::string position = "error invalid args `position`: expected an index";
    const std::string at = "error invalid args `at`: expected a position {x, y} in whole pixels";
    const std::string point = "error invalid args `", in_pixels = ": expected a position in pixels";
    check_all(
        host,
        {
            {"menu", "new", R"({"kind":"Menu","options":{"id":"m"}})", R"(ok [1,"m"])"},
            {"tray", "new", R"({"handler":1e300})", handler},
            {"tray", "new", R"({"handler":-1e300})", handler},
            {"tray", "new", R"({"handler":2.5})", handler},
            {"tray", "new", R"({"handler":"5"})", handler},
            {"tray", "new", R"({"options":{"menu":1e300}})", "error menu not found"},
            {"tray", "new", R"({"options":{"menu":1.5}})", "error menu not found"},
            {"tray", "new", R"({"options":{"icon":1e300}})",
             "error invalid image: expected a resource id"},
            {"tray", "new", R"({"options":{"icon":-1}})",
             "error invalid image: expected a resource id"},
            {"menu", "new", R"({"kind":"MenuItem","handler":1e300})", handler},
            {"menu", "new", R"({"kind":"Menu","options":{"items":[1e300]}})",
             "error menu item not found"},
            {"menu", "new", R"({"kind":"Menu","options":{"items":[[4294967296,"MenuItem"]]}})",
             "error menu item not found"},
            {"menu", "insert", R"({"rid":1,"position":1e300,"items":[]})", position},
            {"menu", "insert", R"({"rid":1,"position":0.5,"items":[]})", position},
            {"menu", "remove_at", R"({"rid":1,"position":-1})", position},
            {"menu", "popup", R"({"rid":1,"at":{"x":1e300,"y":0}})", at},
            {"menu", "popup", R"({"rid":1,"at":{"x":0,"y":1e308}})", at},
            {"menu", "popup", R"({"rid":1,"at":{"x":-1e308,"y":0}})", at},
            {"menu", "popup", R"({"rid":1,"at":{"x":2147483648,"y":0}})", at},
            {"menu", "popup", R"({"rid":1,"at":{"x":0.5,"y":0}})", at},
            {"menu", "popup", R"({"rid":1,"at":{"x":1}})", at},
            {"menu", "popup", R"({"rid":1,"at":"here"})", at},
            {"window", "monitor_from_point", R"({"x":1e308,"y":0})", point + "x`" + in_pixels},
            {"window", "monitor_from_point", R"({"x":0,"y":-1e308})", point + "y`" + in_pixels},
            {"window", "monitor_from_point", R"({"x":2147483648,"y":0})", point + "x`" + in_pixels},
            {"window", "monitor_from_point", R"({"x":0,"y":-2147483649})",
             point + "y`" + in_pixels},
            {"event", "listen", R"({"event":"ping","handler":1e300})", handler},
            {"event", "unlisten", R"({"event":"ping","eventId":1e300})",
             "error invalid args `eventId`: expected a whole number"},
            {"app", "exit", R"({"code":1e300})",
             "error invalid args `code`: expected a whole number"},
            // The largest values that fit are taken.
            {"tray", "new", R"({"options":{"id":"t"},"handler":9007199254740991})",
             R"(ok [2,"t"])"},
            {"event", "listen", R"({"event":"ping","handler":-9223372036854775808})", "ok 1"},
            {"menu", "popup", R"({"rid":1,"at":{"x":2147483647,"y":-2147483648}})", "ok null"},
            {"menu", "popup", R"({"rid":1,"at":null})", "ok null"},
            {"window", "monitor_from_point", R"({"x":2147483647,"y":-2147483648})", "ok null"},
            {"window", "monitor_from_point", R"({"x":10.5,"y":-3.25})", "ok null"},
        });
    host.headless.run_pending();
    EXPECT_FALSE(host.headless.exit_requested());
}

TEST(ImageAndResourceServices, KeepImagesUntilThePageClosesThem) {
    Host host;
    check_all(host,
              {
                  {"image", "new", R"({"rgba":[1,2,3,4,5,6,7,8],"width":2,"height":1})", "ok 1"},
                  {"image", "size", R"({"rid":1})", R"(ok {"width":2,"height":1})"},
                  {"image", "rgba", R"({"rid":1})", R"(ok {"$bytes":0} <1,2,3,4,5,6,7,8>)"},
                  {"image", "new", R"({"rgba":[1,2,3],"width":1,"height":1})",
                   "error the RGBA data does not match the image's size"},
                  {"resources", "close", R"({"rid":1})", "ok null"},
                  {"image", "size", R"({"rid":1})", "error image not found: 1"},
                  {"resources", "close", R"({"rid":1})", "error resource not found: 1"},
              });
}

// Bytes the page sends as bytes stand in its arguments as {"$bytes": n}, wherever an image takes
// bytes; an image's pixels are answered as bytes. A marker that names no block is no bytes.
TEST(ImageService, TakesAndGivesBytesAsBytes) {
    struct Row {
        std::string service, operation, args;
        std::vector<std::vector<std::uint8_t>> bytes;
        std::string expected;
    };
    const std::vector<std::uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8};
    const std::string not_bytes = "error invalid args `rgba`: expected bytes";
    const std::string rgba = R"({"rgba":{"$bytes":0},"width":2,"height":1})";
    const Row rows[] = {
        {"image", "new", rgba, {pixels}, "ok 1"},
        {"image", "rgba", R"({"rid":1})", {}, R"(ok {"$bytes":0} <1,2,3,4,5,6,7,8>)"},
        {"image", "new", R"({"rgba":[9,9,9,9],"width":1,"height":1})", {pixels}, "ok 2"},
        {"image", "rgba", R"({"rid":2})", {}, R"(ok {"$bytes":0} <9,9,9,9>)"},
        {"image", "new", rgba, {{1, 2, 3}}, "error the RGBA data does not match the image's size"},
        {"image", "new", R"({"rgba":{"$bytes":1},"width":2,"height":1})", {pixels}, not_bytes},
        {"image",
         "new",
         R"({"rgba":{"$bytes":0,"more":1},"width":2,"height":1})",
         {pixels},
         not_bytes},
        {"image", "new", R"({"rgba":{"$bytes":-1},"width":2,"height":1})", {pixels}, not_bytes},
        {"image", "new", rgba, {}, not_bytes},
        {"image",
         "from_bytes",
         R"({"bytes":{"$bytes":0}})",
         {pixels},
         "error no image decoder in a headless host"},
        {"image",
         "from_bytes",
         R"({"bytes":{"$bytes":0}})",
         {std::vector<std::uint8_t>((64u << 20) + 1)},
         "error the image data is larger than 67108864 bytes"},
        {"tray", "new", R"({"options":{"id":"t","icon":)" + rgba + "}}", {pixels}, R"(ok [3,"t"])"},
        {"menu",
         "new",
         R"({"kind":"Icon","options":{"icon":{"$bytes":0}}})",
         {pixels},
         "error no image decoder in a headless host"},
    };
    Host host;
    for (const auto& row : rows)
        EXPECT_EQ(host.call(row.service, row.operation, row.args, "main", row.bytes), row.expected)
            << row.service << "|" << row.operation << " " << row.args;
    EXPECT_EQ(host.headless.trays().at("t").icon->rgba, pixels);
}

// A kept image's pixels are answered shared, not copied, and can only be read: a reader that
// moves them out of the answer takes a copy, and the image keeps its pixels.
TEST(ImageService, AnswersAKeptImagesPixelsForReadingOnly) {
    Host host;
    ASSERT_EQ(host.call("image", "new", R"({"rgba":[1,2,3,4],"width":1,"height":1})"), "ok 1");
    const auto& services = host.headless.handle().core().services();
    const auto image = std::ranges::find_if(
        services, [](const auto& service) { return service->identifier() == "image"; });
    ASSERT_NE(image, services.end());
    auto answer = (*image)->handle(
        host.headless.handle(), {"rgba", boost::json::parse(R"({"rid":1})"), "main", "main", {}});
    ASSERT_TRUE(answer && *answer && (*answer)->bytes.size() == 1);
    const std::vector<std::uint8_t> taken = std::move(*(*answer)->bytes[0]);
    EXPECT_EQ(taken, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(host.call("image", "rgba", R"({"rid":1})"), R"(ok {"$bytes":0} <1,2,3,4>)");
}

const std::string TOO_LARGE_LIMITS = " pixels (at most 16384 on a side and 16777216 bytes of RGBA)";

TEST(ImageService, SettlesAnImagesSizeBeforeItTakesItsBytes) {
    struct Size {
        std::string width, height, rgba, expected;
    };
    const std::string none = "error the image has no pixels: ";
    const std::string large = "error the image is too large: ";
    const std::string mismatch = "error the RGBA data does not match the image's size";
    const std::string not_sizes = "error invalid args `width`, `height`: expected sizes";
    const std::vector<Size> sizes = {
        {"0", "0", "[]", none + "0 x 0"},
        {"4294967295", "0", "[]", none + "4294967295 x 0"},
        {"0", "7", "[1,2,3,4]", none + "0 x 7"},
        {"1", "1", "[1,2,3,4]", "ok"},
        {"2", "3", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]", "ok"},
        {"1", "1", "[1,2,3]", mismatch},
        {"1", "1", "[1,2,3,4,5]", mismatch},
        {"1", "2", "[1,2,3,4]", mismatch},
        // width x height x 4 wraps to 0 in 32 bits, and in 64 bits.
        {"65536", "65536", "[]", large + "65536 x 65536" + TOO_LARGE_LIMITS},
        {"2147483648", "2147483648", "[]", large + "2147483648 x 2147483648" + TOO_LARGE_LIMITS},
        {"4294967296", "1073741824", "[]", large + "4294967296 x 1073741824" + TOO_LARGE_LIMITS},
        {"16385", "1", "[]", large + "16385 x 1" + TOO_LARGE_LIMITS},
        {"4096", "1025", "[]", large + "4096 x 1025" + TOO_LARGE_LIMITS},
        {"1.5", "2", "[]", not_sizes},
        {"-1", "-1", "[]", not_sizes},
        {"1e30", "1", "[]", not_sizes},
        {"\"2\"", "1", "[]", not_sizes},
    };
    for (const auto& size : sizes) {
        Host host;
        const std::string args = R"({"rgba":)" + size.rgba + R"(,"width":)" + size.width +
                                 R"(,"height":)" + size.height + "}";
        std::string answer = host.call("image", "new", args);
        if (size.expected == "ok") {
            EXPECT_EQ(answer, "ok 1") << args;
            EXPECT_EQ(host.call("image", "size", R"({"rid":1})"),
                      R"(ok {"width":)" + size.width + R"(,"height":)" + size.height + "}");
        } else {
            EXPECT_EQ(answer, size.expected) << args;
        }
    }
    // The same check guards every image a page hands over in place: tray and menu icons.
    Host host;
    const std::string wrapping = R"({"rgba":[],"width":2147483648,"height":2147483648})";
    check_all(host, {
                        {"tray", "new", R"({"options":{"icon":)" + wrapping + "}}",
                         large + "2147483648 x 2147483648" + TOO_LARGE_LIMITS},
                        {"menu", "new", R"({"kind":"Icon","options":{"icon":)" + wrapping + "}}",
                         large + "2147483648 x 2147483648" + TOO_LARGE_LIMITS},
                    });
    EXPECT_TRUE(host.headless.trays().empty());
}

// A directory of its own with the kinds of path a page may name for an image: a FIFO that a
// writer holds open (a reader would wait on it for ever), a sparse file one byte past the bound,
// a directory, a missing file and a small regular file.
struct PageFiles {
    PageFiles() {
        char pattern[] = "/tmp/desk-page-files-XXXXXX";
        directory = ::mkdtemp(pattern);
        fifo = directory / "fifo";
        ::mkfifo(fifo.c_str(), 0600);
        oversized = directory / "oversized.png";
        std::ofstream(oversized).close();
        std::filesystem::resize_file(oversized, (64u << 20) + 1);
        small = directory / "small.png";
        std::ofstream(small) << "not really a picture";
    }
    ~PageFiles() { std::filesystem::remove_all(directory); }

    std::filesystem::path directory, fifo, oversized, small;
};

// A writer of the FIFO: while it is open, a reader waits for bytes instead of seeing the end.
struct FifoWriter {
    explicit FifoWriter(const std::filesystem::path& fifo)
        : fd(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~FifoWriter() { close(); }
    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd;
};

// The answer of a call made on a thread of its own, or "no answer" when it has not come within
// `limit`; the main thread's work is run meanwhile, as the loop would. Past the limit, `release`
// lets go of whatever holds the call up, from a thread of its own: the main thread's work may be
// what is stuck.
std::string answer_within(Host& host, const Case& c, std::chrono::seconds limit,
                          const std::function<void()>& release) {
    std::promise<std::string> answer;
    std::shared_future<std::string> future = answer.get_future().share();
    std::thread caller([&] { answer.set_value(host.call(c.service, c.operation, c.args)); });
    bool late = false;
    std::thread watchdog([&] {
        if (future.wait_for(limit) != std::future_status::ready) {
            late = true;
            release();
        }
    });
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        host.headless.run_pending();
    caller.join();
    watchdog.join();
    return late ? "no answer" : future.get();
}

TEST(PageFiles, EveryFileReadingOperationRefusesWhatIsNotABoundedRegularFile) {
    PageFiles files;
    struct Kind {
        std::filesystem::path path;
        std::string expected;
    };
    const std::string not_regular = ": not a regular file";
    const std::vector<Kind> kinds = {
        {files.fifo, not_regular},
        {files.oversized, ": the file is larger than 67108864 bytes"},
        {files.directory, not_regular},
        {files.directory / "missing.png", ": No such file or directory (os error 2)"},
    };
    for (const auto& kind : kinds) {
        Host host;
        // Something for the setters to change: a tray icon (rid 1) and an icon item (rid 2).
        ASSERT_EQ(host.call("tray", "new", R"({"options":{"id":"t"}})"), R"(ok [1,"t"])");
        ASSERT_EQ(host.call("menu", "new", R"({"kind":"Icon","options":{"id":"i"}})"),
                  R"(ok [2,"i"])");
        const std::string path = "\"" + kind.path.string() + "\"";
        const std::vector<Case> operations = {
            {"image", "from_path", R"({"path":)" + path + "}", ""},
            {"tray", "new", R"({"options":{"icon":)" + path + "}}", ""},
            {"tray", "set_icon", R"({"rid":1,"icon":)" + path + "}", ""},
            {"menu", "new", R"({"kind":"Icon","options":{"icon":)" + path + "}}", ""},
            {"menu", "set_icon", R"({"rid":2,"icon":)" + path + "}", ""},
        };
        for (const auto& operation : operations) {
            FifoWriter writer(files.fifo);
            std::string answer =
                answer_within(host, operation, std::chrono::seconds(10), [&] { writer.close(); });
            EXPECT_EQ(answer, "error cannot read " + kind.path.string() + kind.expected)
                << operation.service << "|" << operation.operation << " " << kind.path;
        }
    }
    // A small regular file is read, and only the picture inside it is refused.
    Host host;
    EXPECT_EQ(host.call("image", "from_path", R"({"path":")" + files.small.string() + R"("})"),
              "error no image decoder in a headless host");
}

// Opening a FIFO or a device for reading can act on it (a FIFO's waiting writer goes on): the
// reader must learn what the path is before it opens it for reading. inotify reports every
// opening of the FIFO, and none for a mere look-up.
TEST(PageFiles, APathThatIsNotARegularFileIsNeverOpenedForReading) {
    PageFiles files;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, files.fifo.c_str(), IN_OPEN), 0);

    Host host;
    EXPECT_EQ(host.call("image", "from_path", R"({"path":")" + files.fifo.string() + R"("})"),
              "error cannot read " + files.fifo.string() + ": not a regular file");
    char events[4096];
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the FIFO was opened";
    EXPECT_EQ(errno, EAGAIN);

    // The watch itself sees an opening for reading.
    FifoWriter opened(files.fifo);
    EXPECT_GT(::read(watch, events, sizeof events), 0);
    ::close(watch);
}

TEST(MainThreadWait, WorkTheMainThreadHasNotTakenUpIsGivenUpAndNeverRuns) {
    Host host;
    auto app = host.headless.handle();
    std::atomic<int> runs = 0;
    auto work = [&]() -> desk::CommandResult {
        ++runs;
        return boost::json::value(7);
    };
    desk::CommandResult given_up;
    std::thread([&] {
        given_up = desk::answer_on_main(app, work, std::chrono::milliseconds(50));
    }).join();
    ASSERT_FALSE(given_up);
    EXPECT_EQ(given_up.error(), "the main thread did not take up the call within 50 ms");
    host.headless.run_pending();
    EXPECT_EQ(runs, 0);

    // Taken up in time: the caller gets the work's answer.
    std::promise<desk::CommandResult> answer;
    auto future = answer.get_future();
    std::thread caller([&] { answer.set_value(desk::answer_on_main(app, work)); });
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        host.headless.run_pending();
    caller.join();
    auto taken = future.get();
    ASSERT_TRUE(taken);
    EXPECT_EQ(boost::json::serialize(taken->json), "7");
    EXPECT_EQ(runs, 1);
}

} // namespace
