#pragma once

// Reads and writes with a time limit on a handle opened for overlapped I/O
// (FILE_FLAG_OVERLAPPED): a HID interface here, any such handle in the tests.
// A transfer that does not end within its time is cancelled, and the call
// waits for the cancelled transfer to end before it returns, so that the
// system never writes into a buffer the caller has moved on from.

#include <cstddef>
#include <string>

namespace zr80::win {

class OverlappedIo {
  public:
    // Makes the event the transfers signal; std::system_error when it cannot.
    OverlappedIo();
    ~OverlappedIo();
    OverlappedIo(const OverlappedIo&) = delete;
    OverlappedIo& operator=(const OverlappedIo&) = delete;

    // One ReadFile of up to `size` bytes into `buf`: the number of bytes read,
    // 0 when the read did not end within timeoutMs (0: only what is there
    // already; negative: no limit). A read that ended while it was being
    // cancelled counts with what it read. Failures raise std::system_error
    // with `what` and the system's message.
    std::size_t read(void* handle, void* buf, std::size_t size, int timeoutMs,
                     const std::string& what);
    // The same for one WriteFile: the number of bytes taken, 0 on time-out.
    std::size_t write(void* handle, const void* buf, std::size_t size, int timeoutMs,
                      const std::string& what);

  private:
    std::size_t transfer(bool reading, void* handle, void* buf, std::size_t size, int timeoutMs,
                         const std::string& what);

    void* event_;
};

}  // namespace zr80::win
