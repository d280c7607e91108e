// The archive's file against the world: hostile files at its path, several processes adding at
// once, a process killed in the middle of a batch, and a disk that fills up.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "archive/archive.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace tarn::archive {
namespace {

using testing::addFiles;
using testing::stampedCycles;
using testing_support::readFile;
using testing_support::TempDir;

// 2026-03-14 09:12:05 UTC in milliseconds since 1970; cycle n of a capture made here is received n
// seconds later.
constexpr std::int64_t kStart = 1773479525000;

// Goes to SQLite directly, past the Archive class, to put a file into states the class would not
// write. sqlite3_open creates a file that does not exist, which the case of another program's
// database relies on.
void runSql(const std::string& path, const char* statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The Archive is destroyed on return, so the database is closed before a caller changes the file's
// bytes or measures its size.
void makeArchive(const TempDir& dir, const std::string& path, int cycles) {
    Archive archive(path);
    addFiles(archive, {dir.file("made.kss", stampedCycles("QZ7RA", kStart, 1000, 0, cycles))});
}

struct HostileCase {
    const char* name;
    // Puts the file or directory at the path given second; the TempDir is for the captures an
    // archive is first filled from.
    std::function<void(const TempDir&, const std::string&)> make;
    // Empty: the archive opens; otherwise a part of the message.
    const char* refusal;
};

class HostileFileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFileTest, IsRefusedAndLeftAsItWas) {
    const HostileCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "archive.sqlite";
    c.make(dir, path);
    const bool isDirectory = std::filesystem::is_directory(path);
    // Taken before the first opening, for the byte-by-byte comparison at the end. A directory has
    // no bytes to read and is checked for being empty instead.
    const std::string before = isDirectory ? "" : readFile(path);
    if (c.refusal[0] == '\0') {
        // Here opening is meant to change the file, so only the soundness of the new archive is
        // checked, not `before`.
        Archive archive(path);
        EXPECT_TRUE(archive.check().problems.empty());
        return;
    }
    try {
        Archive archive(path);
        // Without this, an archive that opened without an exception would pass the test.
        ADD_FAILURE() << "opened";
    } catch (const ArchiveError& error) {
        EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        // rfind with position 0 can match only at the start, so this asks that the message begin
        // with the path.
        EXPECT_EQ(std::string(error.what()).rfind(path, 0), 0u) << error.what();
    }
    if (isDirectory) {
        EXPECT_TRUE(std::filesystem::is_empty(path));
    } else {
        EXPECT_EQ(readFile(path), before);
        // SQLite keeps its write-ahead log beside the database under this suffix. A log left
        // behind would mean the refused file had been opened for more than a look.
        EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFileTest,
    ::testing::Values(HostileCase{"EmptyFileIsMadeAnArchive",
                                  [](const TempDir&, const std::string& path) {
                                      testing_support::writeFile(path, "");
                                  },
                                  ""},
                      HostileCase{"TextFile",
                                  [](const TempDir&, const std::string& path) {
                                      testing_support::writeFile(
                                          path, std::string(3000, 'x') + "\nnot a database\n");
                                  },
                                  "is not an archive (not a SQLite database)"},
                      HostileCase{"AnotherProgramsDatabase",
                                  [](const TempDir&, const std::string& path) {
                                      // A valid database, so recognising SQLite's file header is
                                      // not enough to accept a file.
                                      runSql(path,
                                             "CREATE TABLE contacts(call TEXT); "
                                             "INSERT INTO contacts VALUES('DL1ABC')");
                                  },
                                  "is a SQLite database of another program"},
                      HostileCase{
                          "NewerArchive",
                          [](const TempDir& dir, const std::string& path) {
                              makeArchive(dir, path, 3);
                              // SQLite stores user_version in the file for applications and gives
                              // it no meaning itself. The tables stay as this program made them,
                              // so the number alone must bring the refusal.
                              runSql(path, "PRAGMA user_version = 2");
                          },
                          "was written by a newer version of this program (archive version 2"},
                      HostileCase{"TruncatedArchive",
                                  [](const TempDir& dir, const std::string& path) {
                                      // With 3000 cycles, the first half still holds SQLite's
                                      // header and looks like a database from its start; only the
                                      // missing end gives it away.
                                      makeArchive(dir, path, 3000);
                                      std::filesystem::resize_file(
                                          path, std::filesystem::file_size(path) / 2);
                                  },
                                  "is cut short"},
                      HostileCase{"Directory",
                                  [](const TempDir&, const std::string& path) {
                                      std::filesystem::create_directory(path);
                                  },
                                  "is a directory"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// Runs `body` in a child process; its exit status is 0 when `body` returned true.
pid_t spawn(const std::function<bool()>& body) {
    // The child gets a copy of the parent's memory, so bodies may capture by reference, but what
    // they change there never reaches the parent. It leaves through _exit, which runs no exit
    // handlers and does not flush a second time the output buffers inherited from the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body() ? 0 : 1);
    }
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives 128 plus its number, as in a shell, so SIGKILL gives 137 and
    // cannot be taken for the 0 or 1 of a finished body.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ArchiveWritersTest, TwoProcessesAddingAtOnceLoseAndDoubleNothing) {
    TempDir dir;
    const std::string path = dir / "archive.sqlite";
    { Archive made(path); }
    // Each writes 100 batches of 10 cycles; the second's cycles 500..1499 overlap the first's
    // 0..999 by half.
    constexpr int kBatches = 100;
    constexpr int kCycles = 10;
    // All captures are written before the first fork, so the children only read them.
    std::vector<std::vector<std::string>> files(2);
    for (int w = 0; w < 2; ++w) {
        for (int b = 0; b < kBatches; ++b) {
            // For w = 1, the batches begin at 500, 510 and so on up to 1490. The first writer's
            // batches 50..99 thus hold the same bytes as the second's 0..49, under other names.
            const int first = w * 500 + b * kCycles;
            files[w].push_back(dir.file("w" + std::to_string(w) + "-" + std::to_string(b) + ".kss",
                                        stampedCycles("QZ7RB", kStart, 1000, first, kCycles)));
        }
    }
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        writers.push_back(spawn([&, w] {
            ArchiveOptions options;
            // Only one process can write to a SQLite database at a time; the other waits up to 30
            // seconds for its turn instead of failing.
            options.busyTimeoutMillis = 30'000;
            // Opened inside the child, because a SQLite connection must not be carried across a
            // fork.
            Archive archive(path, options);
            for (const std::string& file : files[w]) {
                std::string err;
                if (!addFiles(archive, {file}, &err).written) {
                    // A failed expectation in the child would not count in the parent. The message
                    // goes to stderr, which is unbuffered and so survives _exit, and the false
                    // becomes exit status 1.
                    std::fprintf(stderr, "%s", err.c_str());
                    return false;
                }
            }
            return true;
        }));
    }
    for (const pid_t pid : writers) {
        EXPECT_EQ(exitStatus(pid), 0);
    }
    Archive archive(path);
    // Cycles 0..999 and 500..1499 together are 0..1499; the 500 in common have equal times and
    // payloads and are stored once.
    EXPECT_EQ(archive.recordCount({}, std::nullopt), 1500u);
    EXPECT_TRUE(archive.check().problems.empty());
    std::uint64_t linked = 0;
    for (const SourceSummary& source : archive.sources()) {
        // A source counts all the cycles it gave, stored by it or found there already. Hence 200
        // sources of 10 make 2000 links to only 1500 records.
        EXPECT_EQ(source.records, static_cast<std::uint64_t>(kCycles));
        linked += source.records;
    }
    EXPECT_EQ(linked, 2u * kBatches * kCycles);
}

TEST(ArchiveWritersTest, BatchKilledAnywhereIsWholeOrAbsent) {
    TempDir dir;
    const std::string path = dir / "archive.sqlite";
    { Archive made(path); }
    // Large enough for a batch to last a while, so that a random moment can fall inside it.
    constexpr int kCycles = 30'000;
    // The fixed seed repeats the same fractions in each run; the moments themselves still follow
    // the measured batch time.
    std::mt19937 random(20261225);
    std::uint64_t expected = 0;
    int whole = 0;
    std::chrono::steady_clock::duration batchTime{};
    // Round 0 runs to its end and tells how long a batch takes here; each later one is killed
    // at a random moment within that time.
    for (int round = 0; round <= 20; ++round) {  // 20 kills
        SCOPED_TRACE(round);
        // Each round a capture of other times, so that its batch adds every record or none.
        const std::string capture =
            dir.file("round.kss", stampedCycles(round % 2 ? "QZ7RA" : "QZ7RB",
                                                kStart + round * 100'000'000LL, 1000, 0, kCycles));
        // Started after the capture has been written, so the measured time covers the child's work
        // and not the making of its input.
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = spawn([&] {
            Archive archive(path);
            return addFiles(archive, {capture}).written;
        });
        if (round == 0) {
            ASSERT_EQ(exitStatus(pid), 0);
            batchTime = std::chrono::steady_clock::now() - started;
        } else {
            // A fraction from 0 to 0.999 of the measured time: a draw of 250 with a batch of 2 s
            // waits 0.5 s. Multiplying before dividing keeps the fraction, which integer division
            // would otherwise turn into 0.
            std::this_thread::sleep_for(batchTime * (random() % 1000) / 1000);
            ::kill(pid, SIGKILL);
            // The status is ignored, since the child may have finished before the signal. The wait
            // is needed: once it returns, the process and its locks on the database are gone.
            exitStatus(pid);
        }
        // This opening finds whatever the killed process left on disk, and has to bring the
        // archive back to its last commit.
        Archive archive(path);
        const std::uint64_t count = archive.recordCount({}, std::nullopt);
        // The count may grow by exactly 30,000 or not at all; anything between fails below. A
        // whole batch becomes the base the next round is measured against.
        if (count == expected + kCycles) {
            expected = count;
            ++whole;
        } else {
            EXPECT_EQ(count, expected);
        }
        const CheckResult checked = archive.check();
        EXPECT_TRUE(checked.problems.empty()) << checked.problems.front();
    }
    // Not a count to meet: which rounds finish depends on the machine's speed.
    std::printf("%d of 9 batches were whole, the others absent\n", whole);
}

TEST(ArchiveWritersTest, FullDiskIsToldAndTheArchiveStaysAsItWas) {
    TempDir dir;
    const std::string path = dir / "archive.sqlite";
    makeArchive(dir, path, 50);
    // The payload alone is 20,000 times 16 bytes, or 320,000, far more than the 65,536 the limit
    // below leaves for growth.
    const std::string capture =
        dir.file("big.kss", stampedCycles("QZ7RB", kStart, 1000, 0, 20'000));
    // A limit on file size stands in for the full disk: writes beyond it fail. It is set in a
    // child so that the test process itself can go on writing.
    const auto message = testing_support::inChild(
        testing_support::ChildLimits::fileSize(std::filesystem::file_size(path) + 65536), [&] {
            try {
                Archive archive(path);
                std::string err;
                const AddResult result = addFiles(archive, {capture}, &err);
                // The error may come from opening the archive or from adding to it, and both ways
                // return its text. A batch that succeeded returns a word without the expected
                // phrase, so the check below fails and shows it.
                return result.written ? std::string("written") : err;
            } catch (const ArchiveError& error) {
                return std::string(error.what());
            }
        });
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find("cannot write to the archive"), std::string::npos) << *message;
    // Reopened in the parent, where no limit holds, to see that nothing of the failed batch was
    // kept.
    Archive archive(path);
    EXPECT_EQ(archive.recordCount({}, std::nullopt), 50u);
    EXPECT_TRUE(archive.check().problems.empty());
}

}  // namespace
}  // namespace tarn::archive
