/*
 * Carries a save in progress: bytes go to file_ through writeAll, and whichever object holds the
 * temporary name last cleans up.
 */
#include "platform/save_file.h"

namespace tarn::platform {

SaveFile::SaveFile(SaveFile&& other) noexcept
    : file_(std::move(other.file_)),
      direct_(other.direct_),
      target_(std::move(other.target_)),
      directory_(std::move(other.directory_)),
      named_(std::move(other.named_)),
      cleanupSlot_(other.cleanupSlot_),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      replaces_(other.replaces_),
      inPlace_(other.inPlace_),
      device_(other.device_),
      inode_(other.inode_) {
    // A moved-from string may keep its text, and discard() unlinks whatever named_ holds.
    other.named_.clear();
    // Otherwise the source's destructor would free the slot its new owner still uses.
    other.cleanupSlot_ = -1;
}

SaveFile::~SaveFile() {
    discard();
}

std::optional<FileError> SaveFile::write(std::span<const char> bytes) {
    return writeAll(file_,
                    std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace tarn::platform
