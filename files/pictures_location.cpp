/*
 * Gives the user's pictures directory from Qt as a path in the file-name encoding.
 */
#include "files/pictures_location.h"

#include <QFile>
#include <QStandardPaths>

namespace tarn {

std::string picturesLocation() {
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
        .toStdString();
}

}  // namespace tarn
