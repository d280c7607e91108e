/*
 * Turns the outcome of replaceFileAtomically into an ExportResult and its status line, after
 * refusing an output that is the capture itself.
 */
#include "files/export_file.h"

#include <sys/stat.h>

#include "files/atomic_file.h"

namespace tarn {

std::string ExportResult::statusText() const {
    switch (outcome) {
    case Outcome::NoInputFile:
        break;
    case Outcome::Written:
        return fileName + " has been written";
    case Outcome::Failed:
        return fileName + " could not be written: " + reason;
    }
    return kNoInputFile;
}

// Compares device and inode, so links and different spellings of a path count as the same file.
// When either stat fails, as for an export not yet created, the answer is false.
bool isSameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

ExportResult writeExportFile(const std::string& fileName, const std::string& captureFile,
                             const std::function<bool(std::ostream&)>& write) {
    ExportResult result;
    result.fileName = fileName;
    // Tested before anything is written, since the new file would take the capture's place.
    if (isSameFile(fileName, captureFile)) {
        result.outcome = ExportResult::Outcome::Failed;
        result.reason = kIsTheCaptureFile;
    } else if (const auto failure = replaceFileAtomically(fileName, write)) {
        result.outcome = ExportResult::Outcome::Failed;
        result.reason = *failure;
    } else {
        result.outcome = ExportResult::Outcome::Written;
    }
    return result;
}

}  // namespace tarn
