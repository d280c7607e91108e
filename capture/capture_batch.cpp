/*
 * Adds the reports of captures decoded in turn into one result, until the list or the observer
 * ends it.
 */
#include "capture/capture_batch.h"

namespace tarn {

BatchResult decodeBatch(std::span<const std::string> paths, CaptureDecoder& decoder,
                        RecordSink& sink, BatchObserver& observer, CaptureSources sources) {
    BatchResult result;
    for (const std::string& path : paths) {
        if (!observer.beforeCapture(path)) {
            result.stopped = true;
            break;
        }
        const CaptureReport report = decodeFile(path, decoder, sink, sources);
        if (report.opened) {
            ++result.read;
        }
        // Tested apart from opened: a capture whose reading fails part-way counts in both read and
        // failed.
        if (report.error) {
            ++result.failed;
        }
        // A report holds only what its own capture added to the decoder's running counters, so the
        // sum counts nothing twice.
        result.counters += report.counters;
        result.frameList += report.frameList;
        observer.afterCapture(report);
    }
    return result;
}

}  // namespace tarn
