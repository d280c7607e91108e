// tarn-tlm live against a real TNC: Dire Wolf decoding the audio of telemetry frames made by
// its own gen_packets, over KISS TCP, AGW and its KISS pseudo-terminal. A second KISS
// connection of the test's own (the observer) counts the frames Dire Wolf decoded, so that a
// frame lost in the TNC is told apart from one lost in tarn-tlm. The records are compared,
// without their reception times, with those `tarn-tlm csv` makes of the observer's frames.
//
// Dire Wolf 1.6 leaves at the end of its standard input before its last frame has reached its
// clients; so the audio ends with a second of silence, and its standard input is closed only
// once the observer has every frame.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "decoding/kiss_frame.h"
#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/live_captures.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::Bytes;
using namespace std::chrono_literals;
using testing_support::csvOf;
using testing_support::lines;
using testing_support::RunningProgram;
using testing_support::TempDir;

constexpr int kCycles = 3;
constexpr int kFrames = 4 * kCycles;
constexpr int kSampleRate = 44100;

bool haveDirewolf() {
    return std::system(
               "command -v direwolf >/dev/null 2>&1 && command -v gen_packets "
               ">/dev/null 2>&1") == 0;
}

// A TCP port below 49152 (out of the systems' ephemeral ranges) that nothing listens on.
std::uint16_t freePort(std::mt19937& random) {
    for (;;) {
        const auto port = static_cast<std::uint16_t>(20000 + random() % 29000);
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (free) {
            return port;
        }
    }
}

// A connection to 127.0.0.1:`port`, or -1 when it is refused.
int connectTo(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// The monitor line of a telemetry frame for gen_packets: the path, and the information field,
// its printable bytes as they are and any other in the <0xNN> notation (gen_packets cuts
// long lines, so not every byte in that notation).
std::string monitorLine(const Bytes& frame, const std::string& source) {
    // Command byte, two addresses of 7 bytes, control and PID: the information field follows.
    std::string line = source + ">CQ:";
    char hex[8];
    for (std::size_t i = 17; i < frame.size(); ++i) {
        if (frame[i] > 0x20 && frame[i] < 0x7F && frame[i] != '<') {
            line += static_cast<char>(frame[i]);
        } else {
            std::snprintf(hex, sizeof hex, "<0x%02x>", frame[i]);
            line += hex;
        }
    }
    return line;
}

// The audio of `line` from gen_packets at kSampleRate, 16-bit samples without the WAV header;
// empty when gen_packets fails. One line a file without a line end: gen_packets keeps the line
// ends of a file of several lines in the information fields.
Bytes audioOf(const TempDir& dir, const std::string& line, int n) {
    const std::string packetFile = dir.file("packet" + std::to_string(n) + ".txt", line);
    const std::string wav = dir / ("audio" + std::to_string(n) + ".wav");
    if (std::system(("gen_packets -r 44100 -o '" + wav + "' '" + packetFile + "' >/dev/null 2>&1")
                        .c_str()) != 0) {
        return {};
    }
    std::ifstream file(wav, std::ios::binary);
    Bytes audio((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    audio.erase(audio.begin(),
                audio.begin() + static_cast<long>(std::min<std::size_t>(44, audio.size())));
    return audio;
}

// Dire Wolf reading audio from its standard input, its output collected.
class Direwolf {
public:
    // `way` chooses the pseudo-terminal (-p), or for AGW the protocol's log (-d a), which
    // tells when a client's request for raw frames has been taken.
    Direwolf(const std::string& config, bool pseudoTerminal, bool agwLog) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            std::vector<const char*> argv{"direwolf", "-c", config.c_str(), "-t", "0"};
            if (pseudoTerminal) {
                argv.push_back("-p");
            }
            if (agwLog) {
                argv.insert(argv.end(), {"-d", "a"});
            }
            argv.push_back(nullptr);
            ::execvp("direwolf", const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        ::fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~Direwolf() {
        closeInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }

    // Collects its output until `text` is found in it, then up to the end of that line, or
    // until `deadline` passed; what follows `text` on its line (empty: not found).
    std::string waitForOutput(const std::string& text, std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        std::size_t at = std::string::npos;
        while ((at = output_.find(text)) == std::string::npos ||
               output_.find('\n', at) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end) {
                return {};
            }
            pollfd p{out_, POLLIN, 0};
            ::poll(&p, 1, 50);
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n > 0) {
                output_.append(buffer, static_cast<std::size_t>(n));
            }
        }
        const std::size_t from = at + text.size();
        const std::string rest = output_.substr(from, output_.find('\n', at) - from);
        return rest.empty() ? std::string("found") : rest;
    }

    bool feed(const Bytes& audio) {
        std::size_t at = 0;
        while (at < audio.size()) {
            const ssize_t n = ::write(in_, audio.data() + at, audio.size() - at);
            if (n <= 0) {
                return false;
            }
            at += static_cast<std::size_t>(n);
        }
        return true;
    }
    void closeInput() {
        if (in_ >= 0) {
            ::close(in_);
            in_ = -1;
        }
    }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string output_;
};

// The observer: a KISS client that collects Dire Wolf's frames.
class Observer {
public:
    explicit Observer(int socket) : socket_(socket) {}
    ~Observer() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    // Reads until `count` frames came or `deadline` passed; true when they came.
    bool waitForFrames(std::size_t count, std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (frames.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{socket_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            std::uint8_t buffer[4096];
            const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            reader_.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)),
                         handler_);
        }
        return frames.size() >= count;
    }
    std::vector<Bytes> frames;

private:
    struct Handler final : FrameHandler {
        explicit Handler(std::vector<Bytes>& f) : frames(f) {}
        void onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length, bool) override {
            if (length > 0) {
                frames.emplace_back(bytes.begin(), bytes.end());
            }
        }
        std::vector<Bytes>& frames;
    };
    int socket_;
    KissReader reader_;
    Handler handler_{frames};
};

// The CSV without its first column, the reception time, which live gives on arrival.
std::vector<std::string> withoutTimes(const std::string& csv) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < csv.size()) {
        const std::size_t end = csv.find('\n', at);
        const std::string line = csv.substr(at, end - at);
        rows.push_back(line.substr(std::min(line.find(';'), line.size())));
        at = end == std::string::npos ? csv.size() : end + 1;
    }
    return rows;
}

enum class Way { KissTcp, Agw, PseudoTerminal };

class DirewolfLive : public testing::TestWithParam<Way> {};

TEST_P(DirewolfLive, EveryFrameDecodedIsARecordOfTheLiveCsv) {
    if (!haveDirewolf()) {
        GTEST_SKIP() << "direwolf and gen_packets are not installed";
    }
    const Way way = GetParam();
    TempDir dir;
    std::mt19937 random(static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(way));

    // The frames: cycles of TARN-6A and TARN-6B, as gen_packets monitor lines.
    Bytes audio;
    capture::CaptureBuilder fed;
    for (int n = 0; n < kCycles; ++n) {
        const char* source = n % 2 == 0 ? "QZ7RA" : "QZ7RB";
        for (int s = 0; s < 4; ++s) {
            const Bytes frame =
                capture::telemetryFrame(source, "CQ", static_cast<std::uint8_t>(4 * n + s),
                                        testing_support::kLiveGroups[static_cast<std::size_t>(s)]);
            fed.frame(frame);
            const Bytes piece = audioOf(dir, monitorLine(frame, source), 4 * n + s);
            ASSERT_FALSE(piece.empty());
            audio.insert(audio.end(), piece.begin(), piece.end());
        }
    }
    audio.insert(audio.end(), 2 * kSampleRate, 0);  // a second of silence, 16-bit samples

    const std::uint16_t agwPort = freePort(random);
    std::uint16_t kissPort = freePort(random);
    while (kissPort == agwPort) {
        kissPort = freePort(random);
    }
    const std::string config =
        dir.file("direwolf.conf",
                 "ADEVICE stdin null\nARATE 44100\nCHANNEL 0\nMODEM 1200\nAGWPORT " +
                     std::to_string(agwPort) + "\nKISSPORT " + std::to_string(kissPort) + "\n");
    Direwolf direwolf(config, way == Way::PseudoTerminal, way == Way::Agw);
    std::string device;
    if (way == Way::PseudoTerminal) {
        device = direwolf.waitForOutput("available on ", 10s);
        device = device.substr(0, device.find_first_of(" \t\r"));  // the device's name alone
        ASSERT_FALSE(device.empty()) << direwolf.output();
    }
    // Dire Wolf answers once it listens.
    int observerSocket = -1;
    for (const auto end = std::chrono::steady_clock::now() + 10s;
         observerSocket < 0 && std::chrono::steady_clock::now() < end;) {
        observerSocket = connectTo(kissPort);
        if (observerSocket < 0) {
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_GE(observerSocket, 0) << direwolf.output();
    Observer observer(observerSocket);

    const std::string source = way == Way::KissTcp ? "kiss:127.0.0.1:" + std::to_string(kissPort)
                               : way == Way::Agw   ? "agw:127.0.0.1:" + std::to_string(agwPort)
                                                   : device;
    const std::string recording = dir / "pass.kss";
    std::vector<std::string> args{"live", source, "--record", recording};
    if (way == Way::PseudoTerminal) {
        args.insert(args.end(), {"--baud", "9600"});
    }
    RunningProgram live(TARN_TLM_PATH, args);
    // Both clients are there before the audio: Dire Wolf tells of each KISS TCP client and of
    // an AGW client's request for raw frames; the pseudo-terminal is open once tarn-tlm has
    // written the CSV header, which it does right after (given a moment).
    if (way == Way::KissTcp) {
        ASSERT_FALSE(
            direwolf.waitForOutput("Attached to KISS TCP client application 1", 10s).empty())
            << direwolf.output();
    } else if (way == Way::Agw) {
        ASSERT_FALSE(
            direwolf.waitForOutput("Activate reception of Frames in raw format", 10s).empty())
            << direwolf.output();
    } else {
        ASSERT_TRUE(live.waitFor(
            [](const std::string& out, const std::string&) { return lines(out) >= 1; }, 10s));
        std::this_thread::sleep_for(300ms);
    }

    ASSERT_TRUE(direwolf.feed(audio));
    const bool allHeard = observer.waitForFrames(kFrames, 30s);
    direwolf.closeInput();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(allHeard) << "the TNC decoded " << observer.frames.size() << " of " << kFrames
                          << " frames\n"
                          << direwolf.output();
    const auto r = live.finish(30s);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err << direwolf.output();

    // The observer's frames as a capture: what the TNC gave every client.
    capture::CaptureBuilder heard;
    for (const Bytes& frame : observer.frames) {
        heard.frame(frame);
    }
    const std::string heardCsv = csvOf(dir.file("heard.kss", heard.bytes()));
    EXPECT_EQ(lines(heardCsv), static_cast<std::size_t>(kCycles) + 1);
    EXPECT_EQ(withoutTimes(r.out), withoutTimes(heardCsv));
    EXPECT_EQ(withoutTimes(r.out), withoutTimes(csvOf(dir.file("fed.kss", fed.bytes()))))
        << "the records of the frames fed";
    EXPECT_EQ(r.out, csvOf(recording));
    EXPECT_NE(r.err.find("6A: 2 records, 6B: 1 record, last frame "), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Direwolf, DirewolfLive,
                         testing::Values(Way::KissTcp, Way::Agw, Way::PseudoTerminal),
                         [](const auto& info) {
                             return info.param == Way::KissTcp ? std::string("KissTcp")
                                    : info.param == Way::Agw   ? std::string("Agw")
                                                               : std::string("PseudoTerminal");
                         });

}  // namespace
}  // namespace tarn
