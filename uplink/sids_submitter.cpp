/*
 * Turns heard frames into finished web forms and posts them one at a time, with the outbox between
 * the two halves. add() checks a frame's sender and reception time, builds its form and pushes it
 * under the station's URL; poll() and flush() both go through sendOldest(), which lets the answer
 * decide whether the item leaves the outbox. nextRequest_ and delay_ carry the pacing from one
 * call to the next, and failing_ remembers an outage. Nothing here locks, so calls on one
 * submitter must not overlap.
 */
#include "uplink/sids_submitter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

#include "decoding/beacon_frame.h"
#include "decoding/time_stamp.h"
#include "decoding/tlm_record.h"

namespace tarn::uplink {

namespace {

constexpr auto kLongestDelay = std::chrono::seconds(300);

// "49.73145N": the degrees without sign, then the letter of their side.
std::string degrees(double value, char positive, char negative) {
    char text[32];
    // The sign survives only in the letter: -8.95564 with 'E' and 'W' gives "8.95564W". Zero
    // counts as the positive side.
    std::snprintf(text, sizeof text, "%.5f%c", std::fabs(value), value < 0 ? negative : positive);
    return text;
}

std::string isoMillis(std::int64_t millis) {
    std::string text = formatUtcMillis(static_cast<std::uint64_t>(millis));
    // The date, such as 2026-03-14, fills indexes 0 to 9, so index 10 is the separator before the
    // time, where ISO 8601 wants a "T".
    text[10] = 'T';
    return text + "Z";
}

}  // namespace

std::optional<std::string> missingStationSettings(const Settings& settings) {
    std::vector<std::string> missing;
    if (settings.stationCallsign.empty()) {
        missing.emplace_back("STATION_CALLSIGN");
    }
    if (!settings.stationLatitude) {
        missing.emplace_back("STATION_LATITUDE");
    }
    if (!settings.stationLongitude) {
        missing.emplace_back("STATION_LONGITUDE");
    }
    if (!settings.noradIdA) {
        missing.emplace_back("NORAD_ID_A");
    }
    if (!settings.noradIdB) {
        missing.emplace_back("NORAD_ID_B");
    }
    if (missing.empty()) {
        return std::nullopt;
    }
    std::string text = "conf.ini lacks ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // The test for i == 0 comes first, so a single name gets no " and " before it; three names
        // become "X, Y and Z".
        text += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    return text;
}

std::variant<Station, std::string> stationOf(const Settings& settings) {
    if (const auto missing = missingStationSettings(settings)) {
        return "frames are sent to the SatNOGS database only with the station's settings; " +
               *missing;
    }
    // The dereferences rely on the check above: it has already returned when one of these four
    // optionals is empty.
    return Station{settings.stationCallsign, *settings.stationLatitude, *settings.stationLongitude,
                   *settings.noradIdA,       *settings.noradIdB,        settings.sidsUrl};
}

Satellite satelliteOfFrame(std::span<const std::uint8_t> frame) {
    // The loop below reads the whole source call sign without further checks, so a shorter frame
    // has to leave here.
    if (frame.size() < beacon::kSourceElement + beacon::kCallSignLength) {
        return Satellite::Other;
    }
    std::string call;
    for (std::size_t k = 0; k < beacon::kCallSignLength; ++k) {
        call.push_back(addressCharacter(frame[beacon::kSourceElement + k]));
    }
    // AX.25 pads short call signs with blanks, so the trailing blank is part of the comparison.
    if (call == "QZ7RA ") {
        return Satellite::A;
    }
    if (call == "QZ7RB ") {
        return Satellite::B;
    }
    return Satellite::Other;
}

std::string sidsForm(const Station& station, Satellite satellite,
                     std::span<const std::uint8_t> frame, std::int64_t millis) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    // Skips the command byte. The offset is capped at the frame's size because subspan() past the
    // end is undefined, so an empty frame gives empty hex. A byte 0xA5 becomes "A5".
    for (const std::uint8_t byte : frame.subspan(std::min<std::size_t>(1, frame.size()))) {
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0xF]);
    }
    // Whatever is not B gets A's number, so a caller must sort out Satellite::Other first, as
    // add() does.
    const long norad = satellite == Satellite::B ? station.noradIdB : station.noradIdA;
    return "noradID=" + std::to_string(norad) + "&source=" + percentEncoded(station.callsign) +
           "&timestamp=" + percentEncoded(isoMillis(millis)) + "&frame=" + hex +
           "&locator=longLat&longitude=" + percentEncoded(degrees(station.longitude, 'E', 'W')) +
           "&latitude=" + percentEncoded(degrees(station.latitude, 'N', 'S'));
}

SidsSubmitter::SidsSubmitter(HttpClient& client, Outbox& outbox, Station station,
                             std::ostream* dryRun)
    : client_(client), outbox_(outbox), station_(std::move(station)), dryRun_(dryRun) {}

bool SidsSubmitter::add(std::span<const std::uint8_t> frame, std::string_view rxTimeText) {
    const Satellite satellite = satelliteOfFrame(frame);
    if (satellite == Satellite::Other || frame.size() < 2) {
        return false;
    }
    // Comes after the satellite check, so withoutTime counts only frames that would otherwise have
    // been sent.
    const auto millis = rxTimeMillis(rxTimeText);
    if (!millis) {
        ++counters_.withoutTime;
        return false;
    }
    const std::string form = sidsForm(station_, satellite, frame, *millis);
    // A dry run returns before the push, so its frames never reach the outbox and add nothing to
    // waiting().
    if (dryRun_ != nullptr) {
        *dryRun_ << "POST " << station_.url << "\n" << form << "\n";
        return true;
    }
    if (!outbox_.push(station_.url, form)) {
        messages_.push_back("SatNOGS: a frame could not be kept for sending: " +
                            outbox_.lastError());
    }
    return true;
}

void SidsSubmitter::poll(Clock::time_point now) {
    if (now >= nextRequest_) {
        sendOldest(now);
    }
}

bool SidsSubmitter::flush() {
    delay_ = std::chrono::seconds(0);
    while (waiting() > 0) {
        const auto now = Clock::now();
        if (now < nextRequest_) {
            std::this_thread::sleep_for(nextRequest_ - now);
        }
        // A refused frame also yields true, as it has left the outbox, and the loop goes on to the
        // next one. A frame that has to wait ends the flush.
        if (!sendOldest(Clock::now()) && failing_) {
            return false;
        }
    }
    return true;
}

bool SidsSubmitter::sendOldest(Clock::time_point now) {
    // Items are looked up by URL, so those kept under a different SIDS_URL are not picked up here.
    const auto items = outbox_.oldest(station_.url, 1);
    if (items.empty()) {
        return false;
    }
    const OutboxItem& item = items.front();
    const HttpResponse response =
        client_.post(station_.url, item.payload, "application/x-www-form-urlencoded");
    // Counted from the `now` passed in, not from the end of the request. A failure below replaces
    // it with the longer delay.
    nextRequest_ = now + kRequestSpacing;
    if (response.ok()) {
        outbox_.remove(item.id);
        ++counters_.sent;
        if (failing_) {
            messages_.push_back("the SatNOGS database takes frames again");
        }
        failing_ = false;
        delay_ = std::chrono::seconds(0);
        return true;
    }
    // A refused frame is removed as well; as the oldest item it would otherwise be posted again
    // and again and hold up those behind it.
    if (response.refused()) {
        outbox_.remove(item.id);
        ++counters_.refused;
        messages_.push_back("the SatNOGS database refused a frame (" +
                            std::to_string(response.status) + "): " + response.body);
        return true;
    }
    // Told on the first failure of an outage only; failing_ stays set until a frame is accepted.
    if (!failing_) {
        messages_.push_back(
            "the SatNOGS database could not be reached (" +
            (response.answered() ? std::to_string(response.status) : response.transportError) +
            "); the frames wait and are sent again");
    }
    failing_ = true;
    // From 0 the delay runs 1, 2, 4 and so on to 256 s, then stays at 300 because 512 is capped.
    // The max() is what gets it off zero.
    delay_ = std::min(kLongestDelay, std::max(std::chrono::seconds(1), delay_ * 2));
    nextRequest_ = now + delay_;
    return false;
}

}  // namespace tarn::uplink
