#pragma once

// The texts that the window makes from records, channels and errors. Record bytes (call-sign
// path, reception time) are one character per byte, so they become text through Latin-1.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "capture/capture_batch.h"
#include "decoding/channel_table.h"
#include "decoding/satellite.h"
#include "export/output_file.h"
#include "platform/file_descriptor.h"

namespace tarn {

// The main window's title, also the title of message boxes that name none of their own.
QString programTitle();

// Record bytes as text, one character per byte.
QString latin1(const std::string& bytes);

// A path, or a text made from one (an export's status text), from the bytes of the file layer
// to text, and back. The file layer takes names in UTF-8 on every system, also on Windows,
// where Qt's local 8-bit encoding (QFile::encodeName) would be the ANSI code page.
QString localText(const std::string& bytes);
std::string localBytes(const QString& text);

// The decimal separator of the user's locale for the value boxes and the CSV export, which
// must agree: the locale's own when it is one ASCII character ("." or ","), else ".", since
// the files are 8-bit text.
char decimalSeparator();

// The text of a value box: the core's display rule, with the locale's decimal separator in
// place of the full stop of "0.00".
QString valueText(DisplayRule rule, double value, const QString& decimalSeparator);

// "TARN-6A   (" or "TARN-6B   (", the path without leading and trailing spaces, and ")";
// the second call sign wins when the path holds both (case counts). Nothing when the path
// holds neither: the label then keeps its text.
std::optional<QString> satelliteLabel(const std::string& path);

// "#5 / 12".
QString counterText(int position, int maximum);

// Characters 12 to 19 of the reception time, the time of day; shorter or empty when the
// reception time is shorter.
QString chartLabel(const std::string& rxTime);

// The chart panel's caption for a channel: "prim Power Curr (mA)", "OBC Resets ( )" for a
// one-space unit, the selector caption alone for a channel without a unit label.
QString chartCaption(const QString& selectorCaption, const Channel& channel);

// The chart caption of channel 1..25 (chartCaption with the channel's own caption), as the
// history window names its channels.
QString channelCaption(int channel);

// "TARN-6A" or "TARN-6B".
QString satelliteText(Satellite satellite);

// "The following error with PATH occured: ", CR LF, "Error # N", CR LF, the description.
QString openErrorText(const QString& path, const platform::FileError& error);

// The end of the status line after a batch that found the record table full:
// "1000 records kept, 37 not stored: the table is full".
QString tableFullText(int kept, std::uint64_t notStored);

// The end of the status line while listening, once the table is full and keeps the newest:
// "the newest 1000 records shown, 3 older ones left the table".
QString newestKeptText(int kept, std::uint64_t left);

// The end of the status line after a batch whose frame lists held lines of another shape:
// "1 line not understood", "12 lines not understood".
QString linesNotUnderstoodText(std::uint64_t lines);

// The end of the status line after a batch whose frame lists were not in time order: "1 line
// reordered", "23 lines reordered" (the lines that came after a line of a later time).
QString linesReorderedText(std::uint64_t lines);

// The end of the status line after a batch that stored no record, why in one line from what
// the decoder counted: "no telemetry cycle in 2 captures: 51 frames, 0 telemetry frames";
// "no KISS frame in 1 capture: 230 bytes"; "no complete telemetry cycle in 1 capture: 51
// frames, 3 telemetry frames, 1 incomplete cycle dropped"; when no capture could be read at
// all, "the capture could not be read" or "none of the 2 captures could be read".
QString noRecordText(const BatchResult& batch);

// The status line after "Write CSV File": the export's own text, and when the last batch
// found the table full, what the file holds: "NAME has been written - it holds the 1000 kept
// records; 37 were not kept: the table is full".
QString csvStatusText(const OutputResult& written, int kept, std::uint64_t notKept);

// The status line of an export after a batch that read no capture: "no capture was read, so
// there is nothing to write".
QString nothingReadText();

// The status line when "Open Kissfile" is chosen while a batch runs: the path of the capture
// being read, " - ", and that the batch must end first.
QString batchRunningText(const std::string& currentFile);

}  // namespace tarn
