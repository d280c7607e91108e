/*
 * Gives the executable's directory, or an empty string while no QCoreApplication exists, since
 * applicationDirPath needs one.
 */
#include "files/program_directory.h"

#include <QCoreApplication>
#include <QFile>

namespace tarn {

std::string programDirectory() {
    if (QCoreApplication::instance() == nullptr) {
        return {};
    }
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

}  // namespace tarn
