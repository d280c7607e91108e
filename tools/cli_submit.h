#pragma once

// tarn-tlm submit: the frames of captures, recordings and frame lists sent to the SatNOGS
// database (uplink/sids_submitter.h), as a station that heard them live would have sent them.

#include <iosfwd>
#include <string>
#include <vector>

#include "settings/settings_file.h"

namespace tarn::cli {

// Whether this build has the uploads (libcurl): the cross builds leave them out.
#ifdef TARN_UPLOADS
inline constexpr bool kUploadsBuilt = true;
#else
inline constexpr bool kUploadsBuilt = false;
#endif

inline constexpr const char* kSubmitUsage = "tarn-tlm submit [--dry-run] CAPTURE...";

inline constexpr const char* kSubmitHelp =
    "  submit   Send the frames of the two satellites in the captures (recordings and frame\n"
    "           lists too) to the SatNOGS database, with their reception times, as the\n"
    "           station of conf.ini beside the program (STATION_CALLSIGN, STATION_LATITUDE,\n"
    "           STATION_LONGITUDE, NORAD_ID_A, NORAD_ID_B, SIDS_URL). Frames without a\n"
    "           reception time are skipped and counted. A frame that cannot be sent waits in\n"
    "           outbox.sqlite in the data directory and goes with the next submit or live\n"
    "           session; --dry-run prints each request instead.\n";

struct SubmitOptions {
    std::vector<std::string> captures;
    // Print each request instead of sending it.
    bool dryRun = false;
};

// Decodes the captures as one batch and sends every frame of the two satellites that has a
// reception time, after what an earlier run left waiting in the outbox at `outboxPath`. Returns
// the exit status: 0 when every frame was taken or refused for good (refusals are told), 1 when
// a capture could not be read, the station's settings are missing, or frames are left waiting
// because the database could not be reached.
int runSubmit(const SubmitOptions& options, const Settings& settings, const std::string& outboxPath,
              std::ostream& out, std::ostream& err);

}  // namespace tarn::cli
