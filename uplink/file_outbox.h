#pragma once

// The outbox that outlives the program: outbox.sqlite in the data directory, a file of its own
// (the uploads work with the archive turned off too), one row for each item waiting, in the
// order pushed. An item is on disk when push() returns (WAL, synchronous=FULL), so that what
// could not be sent is sent after a restart; several programs may share the file.

#include <memory>
#include <string>

#include "uplink/outbox.h"

namespace tarn::sql {
class Database;
}

namespace tarn::uplink {

class FileOutbox final : public Outbox {
public:
    // Opens or makes the outbox at `path`. Throws std::runtime_error with a message that names
    // the path when it cannot (another program's file, a directory, no room).
    explicit FileOutbox(const std::string& path);
    ~FileOutbox() override;

    bool push(std::string_view destination, std::string_view payload) override;
    std::vector<OutboxItem> oldest(std::string_view destination, std::size_t limit) override;
    void remove(std::uint64_t id) override;
    std::uint64_t waiting(std::string_view destination) override;
    std::string lastError() const override { return lastError_; }

private:
    std::string path_;
    std::unique_ptr<sql::Database> db_;
    std::string lastError_;
};

}  // namespace tarn::uplink
