#pragma once

// tarn-tlm submit: the frames of captures, recordings and frame lists sent to the SatNOGS
// database (uplink/sids_submitter.h), as a station that heard them live would have sent them.

#include <iosfwd>
#include <string>
#include <vector>

#include "settings/settings_file.h"

namespace tarn::cli {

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
int runSubmit(const SubmitOptions& options, const Settings& settings,
              const std::string& outboxPath, std::ostream& out, std::ostream& err);

}  // namespace tarn::cli
