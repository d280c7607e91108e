#include "files/export_file.h"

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

ExportResult writeExportFile(const std::string& fileName,
                             const std::function<bool(std::ostream&)>& write) {
    ExportResult result;
    result.fileName = fileName;
    if (const auto failure = replaceFileAtomically(fileName, write)) {
        result.outcome = ExportResult::Outcome::Failed;
        result.reason = *failure;
    } else {
        result.outcome = ExportResult::Outcome::Written;
    }
    return result;
}

}  // namespace tarn
