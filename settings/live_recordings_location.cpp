/*
 * Asks Qt for the per-user application data location and returns it as UTF-8.
 */
#include "settings/live_recordings_location.h"

#include <QStandardPaths>

namespace tarn {

std::string liveRecordingsLocation() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        .toUtf8()
        .toStdString();
}

}  // namespace tarn
