/*
 * Asks Qt for the user's pictures folder and returns it as UTF-8.
 */
#include "settings/pictures_location.h"

#include <QStandardPaths>

namespace tarn {

std::string picturesLocation() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
        .toUtf8()
        .toStdString();
}

}  // namespace tarn
