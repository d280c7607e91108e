// Writes the program's icon for the desktop's icon theme:
//   DIRECTORY/<N>x<N>/apps/NAME.png for every size the theme usually has.
//
//   tarn-write-icons DIRECTORY NAME
//
// Needs a Qt platform; at build time it runs with QT_QPA_PLATFORM=offscreen.

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>

#include <cstdio>

#include "window/artwork.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: tarn-write-icons DIRECTORY NAME\n", stderr);
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString sizeDir = QStringLiteral("%1/%2x%2/apps").arg(directory).arg(size);
        if (!QDir().mkpath(sizeDir) ||
            !tarn::programIconPixmap(size).save(sizeDir + QLatin1Char('/') + name +
                                                QStringLiteral(".png"))) {
            std::fprintf(stderr, "tarn-write-icons: cannot write the %d pixel icon\n", size);
            return 1;
        }
    }
    return 0;
}
