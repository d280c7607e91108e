#pragma once

// Records of the test's own choosing, added straight to an archive: a satellite, a reception
// time and the payload bytes each.

#include <array>
#include <span>
#include <string>

#include "archive/archive.h"
#include "tools/capture_builder.h"

namespace tarn::archive::testing {

struct HistoryPoint {
    Satellite satellite = Satellite::A;
    std::int64_t millis = 0;
    SubframeGroups groups{};
};

// Adds `points` in one batch as the records of a source called `sourceName`.
inline void addPoints(Archive& archive, std::span<const HistoryPoint> points,
                      const std::string& sourceName = "points") {
    BatchGuard batch(archive);
    const std::int64_t source = archive.addSource({SourceKind::Capture, sourceName, 1, 0});
    for (const HistoryPoint& point : points) {
        std::array<capture::Bytes, 4> frames;
        ArchiveRecord record;
        record.satellite = point.satellite;
        record.time = ReceptionTime{point.millis, 0};
        for (std::size_t s = 0; s < 4; ++s) {
            frames[s] =
                capture::telemetryFrame(point.satellite == Satellite::A ? "QZ7RA" : "QZ7RB", "CQ",
                                        static_cast<std::uint8_t>(s), point.groups[s]);
            record.frames[s] = frames[s];
        }
        archive.add(source, record);
    }
    batch.commit();
}

}  // namespace tarn::archive::testing
