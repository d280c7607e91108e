#pragma once

// The writing end of a FIFO, on a thread of its own: it opens the FIFO (waiting, as a writer
// does, for its reader), writes the bytes in pieces and closes it, so that the reader sees the
// end. The thread is joined when the writer goes.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

namespace tarn::testing_support {

class FifoWriter {
public:
    // Writes `bytes` into the FIFO at `path` in pieces of `piece` bytes (all at once when 0),
    // yielding between them so that the reader tends to see them one read at a time.
    FifoWriter(std::string path, std::string bytes, std::size_t piece = 0)
        : thread_([path = std::move(path), bytes = std::move(bytes), piece] {
              const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
              if (fd < 0) {
                  return;
              }
              const std::size_t step = piece == 0 ? std::max<std::size_t>(bytes.size(), 1) : piece;
              for (std::size_t i = 0; i < bytes.size(); i += step) {
                  const std::size_t n = std::min(step, bytes.size() - i);
                  if (::write(fd, bytes.data() + i, n) != static_cast<ssize_t>(n)) {
                      break;
                  }
                  std::this_thread::yield();
              }
              ::close(fd);
          }) {}
    ~FifoWriter() { thread_.join(); }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    std::thread thread_;
};

}  // namespace tarn::testing_support
