/*
 * Turns record bytes, channel entries, batch counters and file errors into the strings that the
 * window shows. The functions keep no state, so they can be called in any order; the user's locale
 * is read in decimalSeparator() alone, and valueText() is handed its separator. Bytes enter by one
 * of two routes, Latin-1 for record and channel text and UTF-8 for what comes from the file layer,
 * and mixing them would garble characters above 0x7F. Counts go through QString::number, which
 * ignores the locale and adds no group separators.
 */
#include "window/window_texts.h"

#include <QLocale>

#include "decoding/display_text.h"

namespace tarn {

using namespace Qt::StringLiterals;

QString programTitle() {
    return u"TARN-6A, -6B Telemetry Beacon Decoder"_s;
}

// The length is passed along, so a zero byte inside a record does not end the text. Every byte
// value has a Latin-1 character: 0xE9 becomes U+00E9.
QString latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// For valid UTF-8, localBytes() gives the same bytes back.
QString localText(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string localBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

char decimalSeparator() {
    const QString point = QLocale().decimalPoint();
    // The size test comes first because front() needs a non-empty string. The range leaves out the
    // space, control characters and everything beyond ASCII, so the cast to char loses nothing.
    if (point.size() == 1 && point.front().unicode() > 0x20 && point.front().unicode() < 0x7F) {
        return static_cast<char>(point.front().unicode());
    }
    return '.';
}

QString valueText(DisplayRule rule, double value, const QString& decimalSeparator) {
    // The core writes "0.00" with one separator character; a locale may use one that is not a
    // single byte, so the full stop is swapped afterwards.
    QString text = latin1(displayText(rule, value, '.'));
    // Texts of the other display rules pass through untouched. With "," as separator, "15.00"
    // becomes "15,00".
    if (rule == DisplayRule::TwoDecimals && decimalSeparator != u"."_s) {
        text.replace(u'.', decimalSeparator);
    }
    return text;
}

namespace {

// Only spaces are cut: a call-sign field may hold any other character and keeps it.
QString withoutOuterSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // In a text of spaces alone, first runs up to last, the second loop does not start and the
    // result is empty. For "  AB " first ends at 2 and last at 4, which leaves "AB".
    while (first < last && text[first] == u' ') {
        ++first;
    }
    while (last > first && text[last - 1] == u' ') {
        --last;
    }
    return text.mid(first, last - first);
}

}  // namespace

std::optional<QString> satelliteLabel(const std::string& path) {
    std::optional<QString> label;
    if (path.find("QZ7RA") != std::string::npos) {
        label = u"TARN-6A   ("_s + withoutOuterSpaces(latin1(path)) + u")"_s;
    }
    // Deliberately no else: this test also runs after a match above and then overwrites that
    // label.
    if (path.find("QZ7RB") != std::string::npos) {
        label = u"TARN-6B   ("_s + withoutOuterSpaces(latin1(path)) + u")"_s;
    }
    return label;
}

QString counterText(int position, int maximum) {
    return u"#"_s + QString::number(position) + u" / "_s + QString::number(maximum);
}

QString chartLabel(const std::string& rxTime) {
    constexpr std::size_t kFirst = 11;  // character 12, counted from 1
    constexpr std::size_t kLength = 8;
    // substr() throws when the start lies beyond the end, so short times leave here. Beyond that
    // it clips the length itself: "2026-03-14 10:00" gives "10:00".
    if (rxTime.size() <= kFirst) {
        return {};
    }
    return latin1(rxTime.substr(kFirst, kLength));
}

QString chartCaption(const QString& selectorCaption, const Channel& channel) {
    // Both tests count: a channel marked as having a unit label but with an empty unit gets no
    // empty brackets.
    if (!channel.hasUnitLabel || channel.unit.empty()) {
        return selectorCaption;
    }
    return selectorCaption + u" ("_s +
           QString::fromLatin1(channel.unit.data(), static_cast<qsizetype>(channel.unit.size())) +
           u")"_s;
}

QString channelCaption(int channel) {
    const Channel& c = channelAt(channel);
    return chartCaption(
        QString::fromLatin1(c.caption.data(), static_cast<qsizetype>(c.caption.size())), c);
}

QString satelliteText(Satellite satellite) {
    const std::string_view name = satelliteName(satellite);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString openErrorText(const QString& path, const platform::FileError& error) {
    return u"The following error with "_s + path + u" occured: \r\nError # "_s +
           QString::number(error.number) + u"\r\n"_s + localText(error.description);
}

namespace {

// "1 capture", "2 captures", "0 captures".
QString counted(std::uint64_t count, const QString& one, const QString& more) {
    return QString::number(count) + u' ' + (count == 1 ? one : more);
}

}  // namespace

QString noRecordText(const BatchResult& batch) {
    const DecodeCounters& decoded = batch.counters;
    // The tests follow the stages of decoding, so the first that holds names where the batch
    // stopped. The caller must know that no record was stored; that is not checked here.
    if (batch.read == 0) {
        return batch.failed == 1 ? u"the capture could not be read"_s
                                 : u"none of the "_s + QString::number(batch.failed) +
                                       u" captures could be read"_s;
    }
    const QString captures = counted(batch.read, u"capture"_s, u"captures"_s);
    const QString frames = counted(decoded.frames, u"frame"_s, u"frames"_s);
    if (decoded.frames == 0) {
        return u"no KISS frame in "_s + captures + u": "_s +
               counted(decoded.bytes, u"byte"_s, u"bytes"_s);
    }
    const QString telemetry =
        counted(decoded.telemetryFrames, u"telemetry frame"_s, u"telemetry frames"_s);
    if (decoded.telemetryFrames == 0) {
        return u"no telemetry cycle in "_s + captures + u": "_s + frames + u", "_s + telemetry;
    }
    // Telemetry frames did arrive, so what was missing is a complete cycle.
    QString text =
        u"no complete telemetry cycle in "_s + captures + u": "_s + frames + u", "_s + telemetry;
    if (decoded.droppedCycles > 0) {
        text += u", "_s +
                counted(decoded.droppedCycles, u"incomplete cycle"_s, u"incomplete cycles"_s) +
                u" dropped"_s;
    }
    return text;
}

QString csvStatusText(const OutputResult& written, int kept, std::uint64_t notKept) {
    QString text = localText(written.statusText());
    // Any other outcome keeps the export's own text, since no file was written that could hold the
    // kept records.
    if (written.outcome == OutputResult::Outcome::Written && notKept > 0) {
        text += u" - it holds the "_s + QString::number(kept) + u" kept records; "_s +
                QString::number(notKept) + (notKept == 1 ? u" was"_s : u" were"_s) +
                u" not kept: the table is full"_s;
    }
    return text;
}

QString nothingReadText() {
    return u"no capture was read, so there is nothing to write"_s;
}

QString batchRunningText(const std::string& currentFile) {
    return localText(currentFile) + u" - a batch is being decoded: open again when it has ended"_s;
}

QString tableFullText(int kept, std::uint64_t notStored) {
    return QString::number(kept) + u" records kept, "_s + QString::number(notStored) +
           u" not stored: the table is full"_s;
}

// Here left counts the records that are gone, not those remaining.
QString newestKeptText(int kept, std::uint64_t left) {
    return u"the newest "_s + QString::number(kept) + u" records shown, "_s +
           QString::number(left) + (left == 1 ? u" older one"_s : u" older ones"_s) +
           u" left the table"_s;
}

QString linesNotUnderstoodText(std::uint64_t lines) {
    return QString::number(lines) + (lines == 1 ? u" line"_s : u" lines"_s) + u" not understood"_s;
}

QString linesReorderedText(std::uint64_t lines) {
    return QString::number(lines) + (lines == 1 ? u" line"_s : u" lines"_s) + u" reordered"_s;
}

}  // namespace tarn
