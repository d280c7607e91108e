/*
 * Answers questions about stored records with SQL queries on one connection that stays open for
 * the reader's life. Each query method turns an SQLite error into an ArchiveError through fail, so
 * callers need not know of SQLite. Time ranges are half open, so a range from span or lastPass can
 * go straight to statistics and still take in the last record.
 */
#include "archive/history_reader.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "decoding/channel_table.h"

namespace tarn::archive {

namespace {

// span and lastPass look at these two only, so asking them for Satellite::Other gives nothing.
constexpr std::array<Satellite, 2> kBoth{Satellite::A, Satellite::B};

std::int64_t number(Satellite satellite) {
    return static_cast<std::int64_t>(satellite);
}

// The value of channel `channel` for each value of the one byte it is converted from.
std::array<double, 256> valuesOfByte(int channel) {
    // The table is indexed by the channel number itself, so the check must come before the lookup.
    if (channel < 1 || channel > kChannelCount) {
        throw std::invalid_argument("no channel " + std::to_string(channel));
    }
    return channelValuesByByte()[static_cast<std::size_t>(channel)];
}

}  // namespace

HistoryReader::HistoryReader(const std::string& path) : path_(path) {
    std::error_code error;
    // The error code overload does not throw, so a path that cannot be examined ends in the same
    // ArchiveError as a missing file.
    if (!std::filesystem::is_regular_file(path, error)) {
        throw ArchiveError(path + ": there is no archive");
    }
    try {
        db_ = sql::Database(path, true, false);
        // A writer holds its lock for at most about a second.
        db_.setBusyTimeout(5000);
    } catch (const sql::Error& e) {
        fail(e);
    }
}

// Never returns, which is why dataVersion needs no return after its catch.
void HistoryReader::fail(const sql::Error& error) const {
    throw ArchiveError(path_ + ": cannot read the archive: " + error.what());
}

std::int64_t HistoryReader::dataVersion() {
    try {
        // Only a comparison with an earlier value from this same connection means anything; the
        // number does not count records.
        return db_.queryInteger("PRAGMA data_version");
    } catch (const sql::Error& e) {
        fail(e);
    }
}

std::optional<TimeRange> HistoryReader::span(std::optional<Satellite> satellite) {
    std::optional<TimeRange> result;
    try {
        // One aggregate a query, so that SQLite reads each from the end of the key's range.
        sql::Statement first(db_, "SELECT min(time_ms) FROM record WHERE satellite = ?1");
        sql::Statement last(db_, "SELECT max(time_ms) FROM record WHERE satellite = ?1");
        for (const Satellite s : kBoth) {
            if (satellite && *satellite != s) {
                continue;
            }
            first.bind(1, number(s));
            last.bind(1, number(s));
            // An aggregate over no rows still gives one row, holding NULL, so step alone does not
            // tell that a satellite has no records.
            if (first.step() && !first.isNull(0) && last.step()) {
                const TimeRange one{first.integer(0), last.integer(0) + 1};
                result = result ? TimeRange{std::min(result->from, one.from),
                                            std::max(result->to, one.to)}
                                : one;
            }
            // A statement must be reset before it can be bound again for the next satellite.
            first.reset();
            last.reset();
        }
    } catch (const sql::Error& e) {
        fail(e);
    }
    return result;
}

std::optional<TimeRange> HistoryReader::lastPass(std::optional<Satellite> satellite,
                                                 std::int64_t gapMillis) {
    std::optional<TimeRange> newest;
    try {
        for (const Satellite s : kBoth) {
            if (satellite && *satellite != s) {
                continue;
            }
            // Walks back from the newest record and stops at the first gap that is too long, so
            // older passes are not stepped through. With a gap of 600000 and times 5000000,
            // 4700000 and 4000000, the steps are 300000 and 700000, and the pass is [4700000,
            // 5000001). A step of exactly the gap still belongs to the pass.
            sql::Statement back(db_,
                                "SELECT time_ms FROM record WHERE satellite = ?1 "
                                "ORDER BY time_ms DESC");
            back.bind(1, number(s));
            if (!back.step()) {
                continue;
            }
            const std::int64_t last = back.integer(0);
            std::int64_t first = last;
            while (back.step() && first - back.integer(0) <= gapMillis) {
                first = back.integer(0);
            }
            // Passes of the two satellites are not merged: the one that ends later wins, and on a
            // tie the first one looked at stays.
            if (!newest || last + 1 > newest->to) {
                newest = TimeRange{first, last + 1};
            }
        }
    } catch (const sql::Error& e) {
        fail(e);
    }
    return newest;
}

ChannelStatistics HistoryReader::statistics(Satellite satellite, int channel,
                                            const TimeRange& range) {
    const std::array<double, 256> values = valuesOfByte(channel);
    // The payload holds four bytes a slot, slot after slot: slot 1, byte 2 is at position 1 * 4 +
    // 2 + 1 = 7.
    const PayloadByte source = channelAt(channel).source;
    // substr counts from 1.
    const std::int64_t position = source.slot * 4 + source.byte + 1;
    ChannelStatistics result;
    double sum = 0;
    try {
        // SQLite does the counting by raw byte, so each distinct byte is converted once, however
        // many records hold it.
        sql::Statement select(db_,
                              "SELECT substr(payload, ?4, 1) AS b, count(*), min(time_ms) "
                              "FROM record WHERE satellite = ?1 AND time_ms >= ?2 AND "
                              "time_ms < ?3 GROUP BY b");
        select.bind(1, number(satellite)).bind(2, range.from).bind(3, range.to).bind(4, position);
        while (select.step()) {
            const std::span<const std::uint8_t> byte = select.blob(0);
            // substr past the end of a blob gives an empty one, which is how a short payload
            // shows.
            if (byte.size() != 1) {
                throw ArchiveError(path_ + ": is a damaged archive (a record's payload is short)");
            }
            const double value = values[byte[0]];
            const auto count = static_cast<std::uint64_t>(select.integer(1));
            const std::int64_t firstMillis = select.integer(2);
            // A count of 0 marks the first group, as min and max hold no real value yet; count may
            // therefore only grow after both tests. Different bytes can convert to the same value,
            // so a tie goes to the earlier time.
            if (result.count == 0 || value < result.min ||
                (value == result.min && firstMillis < result.minMillis)) {
                result.min = value;
                result.minMillis = firstMillis;
            }
            if (result.count == 0 || value > result.max ||
                (value == result.max && firstMillis < result.maxMillis)) {
                result.max = value;
                result.maxMillis = firstMillis;
            }
            result.count += count;
            // Weighted by the count: 2.0 three times and 5.0 once add up to 11, a mean of 2.75.
            sum += value * static_cast<double>(count);
        }
    } catch (const sql::Error& e) {
        fail(e);
    }
    if (result.count > 0) {
        result.mean = sum / static_cast<double>(result.count);
    }
    return result;
}

}  // namespace tarn::archive
