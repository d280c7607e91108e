// tarn-tlm live ended by a signal, as only POSIX systems let a test send one (under wine a
// program without a terminal has no console that could carry a Ctrl+C): the last line and the
// recording are written out, a server that never sends keeps it waiting until then, and
// --reconnect goes on until it.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/kiss_server.h"
#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/live_captures.h"

namespace tarn {
namespace {

using testing_support::csvOf;
using testing_support::KissTestServer;
using testing_support::lines;
using testing_support::plainCycles;
using testing_support::ProgramResult;
using testing_support::RunningProgram;
using testing_support::stampedCycles;
using testing_support::TempDir;
using Step = KissTestServer::Step;

// The run stops on the signal once it has shown the records; the last line and the recording
// are written out.
class Signals : public testing::TestWithParam<int> {};

TEST_P(Signals, EndTheRunWithStatus0) {
    TempDir dir;
    // The server sends one cycle and then nothing, keeping the connection open.
    KissTestServer server({{Step::send(plainCycles(2), 9), Step::hold()}});
    const std::string recording = dir / "pass.kss";
    RunningProgram live(TARN_TLM_PATH, {"live", server.address(), "--record", recording});
    ASSERT_TRUE(live.started());
    EXPECT_TRUE(live.waitFor([](const std::string& out, const std::string&) {
        return lines(out) == 3;
    })) << live.err();
    live.signal(GetParam());
    const ProgramResult r = live.finish();
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, csvOf(recording));
}

INSTANTIATE_TEST_SUITE_P(Live, Signals, testing::Values(SIGINT, SIGTERM), [](const auto& info) {
    return info.param == SIGINT ? "SIGINT" : "SIGTERM";
});

TEST(TarnTlmLive, AServerThatAcceptsAndNeverSendsKeepsItWaitingUntilStopped) {
    KissTestServer server({{Step::hold()}});
    RunningProgram live(TARN_TLM_PATH, {"live", server.address()});
    EXPECT_TRUE(live.waitFor([&](const std::string& out, const std::string&) {
        return lines(out) == 1 && server.accepted() == 1;
    }));
    // The server's accept can come before tarn-tlm's connect has returned on a loaded machine;
    // a stop before that would end a run that never counted itself connected.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    live.signal(SIGTERM);
    const ProgramResult r = live.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out), 1u);
    EXPECT_EQ(r.err, "tarn-tlm: listening to " + server.address() +
                         " - 6A: 0 records, 6B: 0 records, nothing heard yet\n");
}

TEST(TarnTlmLive, ReconnectAfterARefusalAndAfterTheServerClosed) {
    TempDir dir;
    // Refused until the test lets it listen; then two connections, the first closed by the
    // server after one cycle, the second held open after another.
    KissTestServer server(
        {{Step::send(stampedCycles(1))}, {Step::send(plainCycles(1)), Step::hold()}},
        {"127.0.0.1", true});
    const std::string recording = dir / "pass.kss";
    RunningProgram live(TARN_TLM_PATH,
                        {"live", server.address(), "--reconnect", "--record", recording});
    const std::string name = "tarn-tlm: " + server.address() + ": ";
    EXPECT_TRUE(live.waitFor([&](const std::string&, const std::string& err) {
        return err.find("Connection refused; trying again in 2 s\n") != std::string::npos;
    })) << live.err();
    server.listen();
    EXPECT_TRUE(live.waitFor([](const std::string& out, const std::string&) {
        return lines(out) == 3;
    })) << live.err();
    live.signal(SIGINT);
    const ProgramResult r = live.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, csvOf(recording));
    EXPECT_EQ(r.err.rfind(name + "Connection refused; trying again in 1 s\n" + name +
                              "Connection refused; trying again in 2 s\n",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find(name + "connected\n" + name +
                         "the server closed the connection; trying again in 1 s\n" + name +
                         "connected\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace tarn
