// The engine event task on made-up event streams: what reaches the log, and when a restart is
// planned.
#include "platform/core/runtime/channel.hpp"
#include "src/moteur.hpp"
#include "tests/fixtures/support.hpp"
#include "tests/moteur/supervision_host.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using desk::log::Level;
using supervision::Logged;

// Only level and message; logged_for checks the target separately, for every record.
struct Expected {
    Level level;
    std::string message;
    bool operator==(const Expected&) const = default;
};

// Lets gtest show a mismatch as the level name plus the quoted message.
void PrintTo(const Expected& e, std::ostream* out) {
    *out << desk::log::level_name(e.level) << " \"" << e.message << "\"";
}

class SurveillerTest : public supervision::SupervisionTest {
  protected:
    // Runs the task over `events` followed by the stdout line "fin", and gives what it logged
    // before that line.
    std::vector<Expected> logged_for(std::vector<desk::ChildEvent> events) {
        // The receiver, wrapped as ChildEvents, is the only input of the task, and the task runs
        // on the runtime's threads.
        auto [sender, receiver] = desk::runtime::make_channel<desk::ChildEvent>(*runtime);
        runtime->spawn(vd::surveiller_moteur(host(), desk::ChildEvents(std::move(receiver))));
        // The task logs asynchronously, so the sentinel line "fin" marks the point up to which the
        // events before it have been logged, given that the task takes events in order.
        events.push_back(desk::StdoutLine{"fin\n"});
        std::thread feeder([s = std::move(sender), events]() mutable {
            for (auto& event : events)
                s.send(std::move(event));
        });
        feeder.join();
        // Waits up to the default 20 seconds. The loop below stops at "fin", so records logged
        // after it are ignored.
        EXPECT_TRUE(logger->wait_for("fin"));
        std::vector<Expected> logged;
        for (const auto& record : logger->records()) {
            if (record.message == "fin")
                break;
            // Every record before the sentinel must carry this target.
            EXPECT_EQ(record.target, "vantorel_dudivu_lib");
            logged.push_back({record.level, record.message});
        }
        return logged;
    }
};

struct LineCase {
    const char* name;
    desk::ChildEvent event;
    std::vector<Expected> logged;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class LineCases : public SurveillerTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineCases, AreDecodedTrimmedAndLogged) {
    EXPECT_EQ(logged_for({GetParam().event}), GetParam().logged);
}

// The bytes that an undecodable byte comes out as, in the Latin1Byte and CutStderrLineMarked
// cases.
const std::string fffd = "\xEF\xBF\xBD";

// Trimming drops blanks, carriage returns, no-break and ideographic spaces at both ends, but keeps
// the inner ones, a zero-width space and a byte order mark. A line that is empty after trimming
// logs nothing. stderr goes out at Warn with the [moteur] prefix; stdout goes out at Info as is. A
// cut line gets the omitted count: {" abc", 12} gives "abc [… ligne coupée : 12 octets omis]".
INSTANTIATE_TEST_SUITE_P(
    Lines, LineCases,
    ::testing::Values(
        LineCase{"StderrAtWarnWithPrefix",
                 desk::StderrLine{"\tabc  \n"},
                 {{Level::Warn, "[moteur] abc"}}},
        LineCase{"StdoutAtInfoAlone", desk::StdoutLine{"  abc\r\n"}, {{Level::Info, "abc"}}},
        LineCase{
            "StdoutPrefixKept", desk::StdoutLine{"[moteur] x\n"}, {{Level::Info, "[moteur] x"}}},
        LineCase{"InsideKept", desk::StdoutLine{"a \t b\n"}, {{Level::Info, "a \t b"}}},
        LineCase{"BlanksOnly", desk::StdoutLine{" \t \r\n"}, {}},
        LineCase{"LineEndOnly", desk::StderrLine{"\n"}, {}},
        LineCase{"NoBreakSpace",
                 desk::StdoutLine{"\xC2\xA0"
                                  "abc"
                                  "\xC2\xA0\n"},
                 {{Level::Info, "abc"}}},
        LineCase{"IdeographicSpace",
                 desk::StdoutLine{"\xE3\x80\x80"
                                  "abc\n"},
                 {{Level::Info, "abc"}}},
        LineCase{"ZeroWidthSpaceKept",
                 desk::StdoutLine{"\xE2\x80\x8B"
                                  "abc\n"},
                 {{Level::Info, "\xE2\x80\x8B"
                                "abc"}}},
        LineCase{"ByteOrderMarkKept",
                 desk::StdoutLine{"abc"
                                  "\xEF\xBB\xBF\n"},
                 {{Level::Info, "abc"
                                "\xEF\xBB\xBF"}}},
        LineCase{"Latin1Byte", desk::StdoutLine{"\xE9\n"}, {{Level::Info, fffd}}},
        LineCase{"CutStdoutLineMarked",
                 desk::StdoutLine{" abc", 12},
                 {{Level::Info, "abc [… ligne coupée : 12 octets omis]"}}},
        LineCase{"CutStderrLineMarked",
                 desk::StderrLine{"abc\xC3", 1},
                 {{Level::Warn, "[moteur] abc" + fffd + " [… ligne coupée : 1 octets omis]"}}},
        LineCase{"ErrorDropped", desk::ChildError{"Input/output error (os error 5)"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The error event is dropped without ending the task, so the line after it still gets logged.
TEST_F(SurveillerTest, AnErrorBetweenTwoLinesLeavesBothLines) {
    EXPECT_EQ(
        logged_for({desk::StdoutLine{"un\n"}, desk::ChildError{"Input/output error (os error 5)"},
                    desk::StderrLine{"deux\n"}}),
        (std::vector<Expected>{{Level::Info, "un"}, {Level::Warn, "[moteur] deux"}}));
}

// shown is what texte_code prints for code and what appears inside the error message.
struct EndCase {
    const char* name;
    std::optional<std::int32_t> code;
    std::string shown;
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class EndCases : public SurveillerTest, public ::testing::WithParamInterface<EndCase> {};

// Each case starts in a fresh process, so one unrequested end takes RELANCES from 0 to exactly 1.
TEST_P(EndCases, AnUnrequestedEndIsAnErrorAndPlansARestart) {
    EXPECT_EQ(vd::texte_code({GetParam().code}), GetParam().shown);
    EXPECT_EQ(logged_for({desk::ChildExit{GetParam().code, std::nullopt}}),
              (std::vector<Expected>{
                  {Level::Error, "[moteur] arrêté de lui-même (code " + GetParam().shown + ")"}}));
    EXPECT_EQ(vd::RELANCES.load(), 1u);
}

// An exit code of zero is still an unrequested end, and an exit with no code, as after a signal,
// shows as None.
INSTANTIATE_TEST_SUITE_P(Codes, EndCases,
                         ::testing::Values(EndCase{"One", 1, "Some(1)"},
                                           EndCase{"Zero", 0, "Some(0)"},
                                           EndCase{"AllBitsSet", -1, "Some(-1)"},
                                           EndCase{"SignalWithoutCode", std::nullopt, "None"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The flag is set before the exit arrives and stays set for the rest of the process; SetUp would
// therefore skip any later case run in the same process.
TEST_F(SurveillerTest, ARequestedEndIsLoggedAndNotCounted) {
    vd::ARRET_DEMANDE = true;
    EXPECT_EQ(logged_for({desk::ChildExit{1, std::nullopt}}),
              (std::vector<Expected>{{Level::Info, "[moteur] arrêté à la demande de l'app"}}));
    EXPECT_EQ(vd::RELANCES.load(), 0u);
}

// There is no sentinel record to wait on with logging off, so the test polls the counter instead.
TEST_F(SurveillerTest, WithLoggingOffAnUnrequestedEndStillPlansARestart) {
    desk::log::set_max_level(desk::log::LevelFilter::Off);
    auto [sender, receiver] = desk::runtime::make_channel<desk::ChildEvent>(*runtime);
    runtime->spawn(vd::surveiller_moteur(host(), desk::ChildEvents(std::move(receiver))));
    sender.send(desk::StderrLine{"boom\n"});
    sender.send(desk::ChildExit{3, std::nullopt});
    // The restart is planned even though the stderr line and the error record were both filtered
    // out.
    EXPECT_TRUE(fixture::eventually([] { return vd::RELANCES.load() == 1; }));
    EXPECT_TRUE(logger->records().empty());
}

} // namespace
