#pragma once

// The Listen dialog's answer as the source to listen to, and kept in the user's settings
// (QSettings, group "Listen") from one run to the next:
//
//   Source       kiss, agw or serial
//   KissServer   HOST:PORT
//   AgwServer    HOST:PORT
//   SerialPort   the device path
//   Speed        bits per second
//   Record       true or false
//   Submit       true or false: frames to the SatNOGS database
//   Influx       true or false: records to InfluxDB
//
// A value that is missing or not understood leaves what the caller proposed.

#include "live/live_source.h"
#include "window/dialogs.h"

class QSettings;

namespace tarn {

// The source `choice` names.
LiveSource sourceOf(const ListenChoice& choice);

// `proposed` with what `settings` keeps over it.
ListenChoice loadListenChoice(QSettings& settings, ListenChoice proposed);
void saveListenChoice(QSettings& settings, const ListenChoice& choice);

}  // namespace tarn
