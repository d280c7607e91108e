/*
 * Gives Qt's local application data directory as a path in the file-name encoding.
 */
#include "files/live_recordings_location.h"

#include <QFile>
#include <QStandardPaths>

namespace tarn {

std::string liveRecordingsLocation() {
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .toStdString();
}

}  // namespace tarn
