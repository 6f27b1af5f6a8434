// Sending review comments to a stand-in of the review tool under a temporary
// source root: the comment's bytes, failures, overlapping sends.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <mutex>

#include "hostile_title.h"
#include "music/sections.h"
#include "viewer_fixture.h"
#include "waiting.h"

namespace {

const std::string CODE = "0003131023000200020104";

struct SenderTest : testing::Test {
    TempRoot root;
    fs::path records = root.path() / "records";
    fs::path release = root.path() / "release";  // ends a held stand-in
    std::unique_ptr<ViewerState> v;

    void SetUp() override {
        root.installReviewStub();
        fs::create_directories(records);
        // Set before any send thread runs.
        stub("0", "0");
        ::setenv("ORV_STUB_RECORD", records.c_str(), 1);
        v = makeViewer(root.string(), CODE);
        v->section = CHORUS;
        v->level = 2;
    }
    void TearDown() override { writeTextFile(release, ""); }

    static void stub(const char* delay, const char* status, const std::string& hold = "") {
        ::setenv("ORV_STUB_DELAY", delay, 1);
        ::setenv("ORV_STUB_STATUS", status, 1);
        ::setenv("ORV_STUB_HOLD", hold.c_str(), 1);
    }
    std::string send(const std::string& comment) {
        v->typing = true;
        v->comment = comment;
        testing::internal::CaptureStdout();
        v->sendToDashboard();
        return testing::internal::GetCapturedStdout();
    }
    // The status once no send runs (1 when they outlast the wait).
    int settledStatus(double seconds = 60.0) {
        waitUntil([&] { return v->sendStatus->status.load() != 1; }, seconds);
        return v->sendStatus->status.load();
    }
    // The recorded run whose message is message, once it is there (and done, when asked).
    bool waitForCall(const std::string& message, bool done, StubCall& found, double seconds = 60.0) {
        return waitUntil(
            [&] {
                for (const StubCall& call : stubCalls(records))
                    if (call.args.back() == message && (call.done || !done)) {
                        found = call;
                        return true;
                    }
                return false;
            },
            seconds);
    }
    // Waits until the viewer counts `count` sends running; false after `seconds`.
    bool waitForRunning(int count, double seconds = 60.0) {
        return waitUntil(
            [&] {
                const std::lock_guard<std::mutex> lock(v->sendStatus->mutex);
                return v->sendStatus->running == count;
            },
            seconds);
    }
};

// Quotes, $(), backquotes, a backslash, ; & non-ASCII letters and control
// characters reach the tool as one argument, byte for byte, and run nothing;
// the log line prints the comment without what would act on a terminal.
TEST_F(SenderTest, CommentArrivesAsTyped) {
    const std::string printable = "it's \"quoted\" $(touch " + (root.path() / "x").string() + ") `touch " +
                                  (root.path() / "y").string() + "` back\\slash ; & \xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC "
                                  "\xF0\x9F\x8E\xB5 ";
    const std::string comment = printable + HOSTILE_TITLE;
    EXPECT_EQ(send(comment), "[orvaview] sending to the dashboard: " + printable + HOSTILE_TITLE_PRINTED + "\n");
    EXPECT_FALSE(v->typing);
    EXPECT_EQ(v->comment, "");
    EXPECT_EQ(settledStatus(), 2);
    const std::vector<StubCall> calls = stubCalls(records);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"add", "--code", CODE, "--section", "CHORUS", "--level", "2",
                                                        "--message", comment}));
    EXPECT_FALSE(fs::exists(root.path() / "x"));
    EXPECT_FALSE(fs::exists(root.path() / "y"));
    v->showSendStatus();
    EXPECT_EQ(v->notice, "SENT: IN TO PROCESS");
}

TEST_F(SenderTest, FailedSendShowsInTheMenu) {
    stub("0", "1");
    send("bad");
    EXPECT_EQ(settledStatus(), 3);
    v->showSendStatus();
    EXPECT_FLOAT_EQ(v->noticeSeconds, 4.0f);
    bool shown = false;
    for (const HudText& t : v->buildMenu()) shown |= t.text == "COULD NOT SEND (SEE THE TERMINAL)";
    EXPECT_TRUE(shown);
}

// A fast failing send inside a longer good one: still sending until the
// longer one ends, then failed.
TEST_F(SenderTest, OverlappingSends) {
    stub("0", "0", release.string());  // runs until the test releases it
    send("slow");
    StubCall slow, fast;
    ASSERT_TRUE(waitForCall("slow", false, slow));
    v->showSendStatus();
    EXPECT_EQ(v->notice, "SENDING TO THE DASHBOARD...");
    stub("0", "1");  // the slow run has read its environment
    send("fast");
    ASSERT_TRUE(waitForCall("fast", true, fast));
    // The viewer has counted the fast one's end: the slow one still runs.
    ASSERT_TRUE(waitForRunning(1));
    EXPECT_EQ(v->sendStatus->status.load(), 1);
    writeTextFile(release, "");
    EXPECT_EQ(settledStatus(), 3);
    ASSERT_TRUE(waitForCall("slow", true, slow));
}

// The tool runs in a process group of its own (a Ctrl-C at the terminal
// reaches the viewer alone), and the viewer keeps taking Ctrl-C while it runs
// (a shell started by system() would have it ignored meanwhile).
TEST_F(SenderTest, TheToolRunsInAGroupOfItsOwn) {
    stub("0", "0", release.string());
    send("held");
    StubCall held;
    ASSERT_TRUE(waitForCall("held", false, held));
    const std::string stat = readFile("/proc/" + std::to_string(held.pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    char state = 0;
    long parent = 0, group = 0;
    ASSERT_TRUE(fields >> state >> parent >> group) << stat;
    EXPECT_NE(group, static_cast<long>(getpgrp()));
    const std::string status = readFile("/proc/self/status");
    const size_t ignored = status.find("SigIgn:");
    ASSERT_NE(ignored, std::string::npos);
    EXPECT_EQ(std::stoull(status.substr(ignored + 7), nullptr, 16) >> (SIGINT - 1) & 1, 0u);
    writeTextFile(release, "");
    EXPECT_EQ(settledStatus(), 2);
}

// A tool killed from outside (a user's kill, the OOM killer) is named with
// the signal, and the send failed.
TEST_F(SenderTest, AToolKilledFromOutsideIsNamed) {
    stub("0", "0", release.string());
    testing::internal::CaptureStderr();
    send("held");
    StubCall held;
    const bool running = waitForCall("held", false, held);
    if (running) ::kill(held.pid, SIGKILL);
    const int status = settledStatus();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(running);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(err, "[orvaview] the review tool was killed by SIGKILL\n");
}

// Spaces only, or no tool in the source tree: nothing is sent or printed and
// the box stays open with the comment.
TEST_F(SenderTest, NothingToSend) {
    EXPECT_EQ(send("   "), "");
    EXPECT_TRUE(v->typing);
    EXPECT_EQ(v->comment, "   ");
    EXPECT_EQ(v->noticeSeconds, 0.0f);

    fs::remove(root.path() / "tools/tallyboard.py");
    EXPECT_EQ(send("a comment"), "");
    EXPECT_TRUE(v->typing);
    EXPECT_EQ(v->comment, "a comment");
    EXPECT_EQ(v->notice, "NO DASHBOARD TOOL (NEEDS THE SOURCES)");
    EXPECT_FLOAT_EQ(v->noticeSeconds, 4.0f);

    EXPECT_EQ(v->sendStatus->status.load(), 0);
    EXPECT_TRUE(stubCalls(records).empty());
}

} // namespace
