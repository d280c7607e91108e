/*
 * Gives the running program's directory through Qt, or nothing without an application object.
 */
#include "settings/program_directory.h"

#include <QCoreApplication>

namespace tarn {

std::string programDirectory() {
    if (QCoreApplication::instance() == nullptr) {
        return {};
    }
    return QCoreApplication::applicationDirPath().toUtf8().toStdString();
}

}  // namespace tarn
