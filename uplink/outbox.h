#pragma once

// Where what could not be sent waits to be sent again: the line-protocol batches of InfluxDB
// and the frames of the SatNOGS database. An outbox that outlives the program keeps them across
// a restart; the one in memory (MemoryOutbox) serves the tests and a run without a data
// directory.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::uplink {

struct OutboxItem {
    std::uint64_t id = 0;
    std::string destination;  // what the sender sends it to, e.g. the write URL
    std::string payload;
};

class Outbox {
public:
    virtual ~Outbox() = default;
    // Keeps `payload` for `destination`; returns false when it could not be kept (told by
    // lastError()).
    virtual bool push(std::string_view destination, std::string_view payload) = 0;
    // The oldest items waiting for `destination`, at most `limit`.
    virtual std::vector<OutboxItem> oldest(std::string_view destination, std::size_t limit) = 0;
    // The item was sent, or was refused for good: it leaves the outbox.
    virtual void remove(std::uint64_t id) = 0;
    virtual std::uint64_t waiting(std::string_view destination) = 0;
    virtual std::string lastError() const { return {}; }
};

class MemoryOutbox final : public Outbox {
public:
    bool push(std::string_view destination, std::string_view payload) override {
        items_.push_back({++lastId_, std::string(destination), std::string(payload)});
        return true;
    }
    std::vector<OutboxItem> oldest(std::string_view destination, std::size_t limit) override {
        std::vector<OutboxItem> found;
        for (const OutboxItem& item : items_) {
            if (found.size() == limit) {
                break;
            }
            if (item.destination == destination) {
                found.push_back(item);
            }
        }
        return found;
    }
    void remove(std::uint64_t id) override {
        std::erase_if(items_, [id](const OutboxItem& item) { return item.id == id; });
    }
    std::uint64_t waiting(std::string_view destination) override {
        std::uint64_t n = 0;
        for (const OutboxItem& item : items_) {
            n += item.destination == destination ? 1 : 0;
        }
        return n;
    }

private:
    std::deque<OutboxItem> items_;
    std::uint64_t lastId_ = 0;
};

}  // namespace tarn::uplink
