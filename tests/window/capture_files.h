#pragma once

// Small capture files written for one test: each cycle is stamped with a reception time of its
// own, so the order of the records tells the order in which the files were decoded.

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <string>

#include "tools/capture_builder.h"

namespace tarn::testing_support {

// The reception time of the cycle numbered `n`: "2026-03-14 HH:MM:SS", n seconds after 10:00.
inline std::string stampOf(int n) {
    const int seconds = 10 * 3600 + n;
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-14 %02d:%02d:%02d", seconds / 3600 % 24,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

// The payload of the cycle numbered `n`.
inline SubframeGroups groupsOf(int n) {
    return {{{200, 50, 150, 30},
             {90, 95, 100, 120},
             {15, 180, static_cast<std::uint8_t>(n % 256), 0x52},
             {0x44, 0x00, 0x00, 0x00}}};
}

// `count` complete cycles of TARN-6A numbered from `first`, each after its time stamp.
inline capture::CaptureBuilder cycles(int first, int count) {
    capture::CaptureBuilder capture;
    for (int n = first; n < first + count; ++n) {
        capture.frame(capture::textTimeStampFrame(stampOf(n)));
        capture.cycle("QZ7RA", "CQ", groupsOf(n));
    }
    return capture;
}

// The same cycles as a SatNOGS frame list: a header line the list's reader does not
// understand, then one line a sub-frame, stamped with its cycle's reception time.
inline capture::FrameListBuilder listedCycles(int first, int count) {
    capture::FrameListBuilder list("\r\n");
    list.text("timestamp|frame");
    for (int n = first; n < first + count; ++n) {
        list.cycle(stampOf(n), "QZ7RA", "CQ", groupsOf(n));
    }
    return list;
}

// Writes `capture` as the file `name` in `directory`; returns its full path.
inline QString writeCapture(const QDir& directory, const QString& name,
                            const capture::CaptureBuilder& capture) {
    const QString path = directory.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(reinterpret_cast<const char*>(capture.bytes().data()),
                   static_cast<qint64>(capture.bytes().size()));
    }
    return path;
}

// Writes `list` as the file `name` in `directory`; returns its full path.
inline QString writeList(const QDir& directory, const QString& name,
                         const capture::FrameListBuilder& list) {
    const QString path = directory.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(list.list().data(), static_cast<qint64>(list.list().size()));
    }
    return path;
}

inline std::string bytesOf(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace tarn::testing_support
