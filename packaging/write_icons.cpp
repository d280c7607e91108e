// Writes the program's icon for the desktop's icon theme:
//   DIRECTORY/<N>x<N>/apps/NAME.png for every size the theme usually has;
// or, for the resources of the Windows program, as one icon file of 256 pixels, which Windows
// scales down where it needs less:
//
//   tarn-write-icons DIRECTORY NAME
//   tarn-write-icons --ico FILE
//
// Needs a Qt platform; at build time it runs with QT_QPA_PLATFORM=offscreen.

#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>

#include <cstdio>

#include "window/artwork.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: tarn-write-icons DIRECTORY NAME | --ico FILE\n", stderr);
        return 2;
    }
    if (QByteArray(argv[1]) == "--ico") {
        if (!tarn::programIconPixmap(256).save(QString::fromLocal8Bit(argv[2]), "ICO")) {
            std::fputs("tarn-write-icons: cannot write the icon file\n", stderr);
            return 1;
        }
        return 0;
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
