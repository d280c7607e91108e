/*
 * Starts the converter as a child process and turns the way it ended into a status line. start
 * finds the program, launches it and keeps the PNG path expected from it; finished only polls,
 * while failure and statusText judge the outcome. Ask finished first, because the other two end a
 * converter that is still running.
 */
#include "picture/converter_run.h"

#include <variant>

#include "export/export_names.h"
#include "picture/program_search.h"
#include "picture/window_grey.h"
#include "platform/file_system.h"

namespace tarn {

std::vector<std::string> converterArguments(const std::string& bitmapPath) {
    return {"-out",
            "png",
            "-transpcolor",
            std::to_string(kWindowGrey.red),
            std::to_string(kWindowGrey.green),
            std::to_string(kWindowGrey.blue),
            "-colors",
            "256",
            "-quiet",
            "-D",
            bitmapPath};
}

std::optional<ConverterRun> ConverterRun::start(const std::string& bitmapPath,
                                                const std::string& programDirectory,
                                                std::string_view searchPath) {
    const auto program = findProgram(kConverterName, programDirectory, searchPath);
    if (!program) {
        return std::nullopt;
    }
    auto started = platform::ChildProcess::start(*program, converterArguments(bitmapPath));
    // The error of a failed start is dropped here, so a caller cannot tell it from a converter
    // that was not found.
    if (auto* process = std::get_if<platform::ChildProcess>(&started)) {
        // Moved, because a ChildProcess ends the program it holds when it is destroyed; the local
        // one must no longer own it.
        return ConverterRun(std::move(*process), convertedPictureName(bitmapPath));
    }
    return std::nullopt;
}

std::optional<ConverterRun> ConverterRun::start(const std::string& bitmapPath,
                                                const std::string& programDirectory) {
    return start(bitmapPath, programDirectory, platform::searchPath());
}

bool ConverterRun::finished() {
    return process_.poll().has_value();
}

std::optional<std::string> ConverterRun::failure() {
    std::optional<platform::ExitStatus> ended = process_.poll();
    if (!ended) {
        // No time is measured here: the message names kConverterPatience, so the caller must have
        // waited that long before asking. kill also waits for the end, and later calls then report
        // the signal instead of this message.
        process_.kill();
        return "the converter did not finish within " + std::to_string(kConverterPatience.count()) +
               " seconds";
    }
    if (!ended->exited) {
        // Neither an exit nor a signal is what a default ExitStatus says, which poll gives on
        // POSIX systems when the process can no longer be asked.
        return ended->signal != 0
                   ? "the converter was ended by signal " + std::to_string(ended->signal)
                   : std::string("the converter's end is unknown");
    }
    if (ended->code != 0) {
        return "the converter ended with status " + std::to_string(ended->code);
    }
    if (!platform::identityOf(pngPath_)) {
        return std::string("the converter wrote no PNG file");
    }
    return std::nullopt;
}

std::string ConverterRun::statusText() {
    if (const auto reason = failure()) {
        return pngPath_ + " could not be made: " + *reason;
    }
    return pngPath_ + " converted and saved";
}

}  // namespace tarn
