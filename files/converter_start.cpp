/*
 * Looks up the converter and launches it detached, with an argument list that ends in the bitmap's
 * path. The overload without a search path takes it from PATH and calls the other.
 */
#include "files/converter_start.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include "files/program_search.h"
#include "files/window_grey.h"

namespace tarn {

namespace {

// Decodes with Qt's file-name encoding, the reverse of QFile::encodeName; QString::fromStdString
// would take the bytes for UTF-8 whatever the locale.
QString fromLocalPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

QStringList converterArguments(const std::string& bitmapPath) {
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-transpcolor"),
            QString::number(kWindowGrey.red),
            QString::number(kWindowGrey.green),
            QString::number(kWindowGrey.blue),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-D"),
            fromLocalPath(bitmapPath)};
}

bool startConverter(const std::string& bitmapPath, const std::string& programDirectory,
                    std::string_view searchPath) {
    const auto program = findProgram(kConverterName, programDirectory, searchPath);
    if (!program) {
        return false;
    }
    return QProcess::startDetached(fromLocalPath(*program), converterArguments(bitmapPath));
}

bool startConverter(const std::string& bitmapPath, const std::string& programDirectory) {
    const QByteArray path = qgetenv("PATH");
    // The view points into `path`, which must outlive the call; an unset PATH gives an empty view.
    return startConverter(
        bitmapPath, programDirectory,
        std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
}

}  // namespace tarn
