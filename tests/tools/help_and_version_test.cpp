// Every program of the project answers --help and --version: the help begins with its usage
// line, the version is its name and the project's version, both on standard output with
// status 0, and a text that cannot be written is a failure that says why.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tarn_version.h"
#include "tests/support/run_program.h"

namespace tarn {
namespace {

struct Program {
    const char* name;
    const char* path;
};

std::vector<Program> programs() {
    std::vector<Program> list{{"tarn-tlm", TARN_TLM_PATH},
                              {"make-samples", TARN_MAKE_SAMPLES_PATH}};
#ifdef TARN_DECODER_PATH
    list.push_back({"tarn-decoder", TARN_DECODER_PATH});
#endif
#ifdef NCONVERT_PATH
    list.push_back({"nconvert", NCONVERT_PATH});
#endif
    return list;
}

TEST(EveryProgram, AnswersHelpAndVersion) {
    for (const Program& program : programs()) {
        const std::string name = program.name;
        SCOPED_TRACE(name);
        const auto help = testing_support::runProgram(program.path, {"--help"});
        ASSERT_TRUE(help.started && help.finished) << help.startError;
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find(name + " --help | --version\n"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("  --version"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");

        const auto version = testing_support::runProgram(program.path, {"--version"});
        ASSERT_TRUE(version.started && version.finished) << version.startError;
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, name + " " + kVersion + "\n");
        EXPECT_EQ(version.err, "");
    }
}

TEST(EveryProgram, AHelpOrVersionThatCannotBeWrittenIsAFailure) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    for (const Program& program : programs()) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(program.name) + " " + option);
            const auto r = testing_support::runProgram(
                program.path, {option}, testing_support::RunOptions::writingTo("/dev/full"));
            ASSERT_TRUE(r.started && r.finished) << r.startError;
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string(program.name) +
                                 ": standard output: " + std::strerror(ENOSPC) + "\n");
        }
    }
}

}  // namespace
}  // namespace tarn
