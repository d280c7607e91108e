#pragma once

// tarn-tlm run from a test: the fixture with a directory of its own, the bundled samples, and
// the CSV that the decoding core writes in memory for the same captures.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decoding/capture_decoder.h"
#include "export/csv_format.h"
#include "capture/capture_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn::testing_support {

// A capture read from a FIFO ends when its writer closes it; a run that waits longer is hung.
inline constexpr auto kStreamDeadline = std::chrono::seconds(30);

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class TarnTlm : public testing::Test {
protected:
    void SetUp() override { dir_ = temp_.path(); }
    void TearDown() override {
        namespace fs = std::filesystem;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    // Runs tarn-tlm with the arguments, as a list, and collects its output.
    static Result run(const std::vector<std::string>& args,
                      const testing_support::RunOptions& options = {}) {
        const auto r = testing_support::runProgram(TARN_TLM_PATH, args, options);
        EXPECT_TRUE(r.started && r.finished) << testing::PrintToString(args) << " " << r.startError;
        return Result{r.status, r.out, r.err};
    }

    std::string write(const std::string& name, const capture::CaptureBuilder& capture) {
        const auto path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(capture.bytes().data()),
                   static_cast<std::streamsize>(capture.bytes().size()));
        return path;
    }

    TempDir temp_;
    std::filesystem::path dir_;
};

inline const std::string kSampleA = std::string(TARN_SAMPLES_DIR) + "/tarn6-2026-03-14-a.kss";
inline const std::string kSampleB = std::string(TARN_SAMPLES_DIR) + "/tarn6-2026-03-14-b.kss";

// The CSV of the captures, as the decoding core writes it in memory.
inline std::string expectedCsv(const std::vector<std::string>& paths, char separator) {
    std::ostringstream out;
    CsvStreamWriter writer(out, separator);
    writer.writeHeader();
    CaptureDecoder decoder;
    for (const auto& p : paths) {
        decodeFile(p, decoder, writer);
    }
    writer.finish();
    return out.str();
}

}  // namespace tarn::testing_support
