#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace zr80 {

// Every report of a run, appended to a file a technician can hand to
// support: milliseconds since start, '>' sent or '<' received, a blank and
// the 65 bytes as lower-case hex, exactly as they went over the link.
class ReportTrace {
  public:
    // Appends to `fileName`; false with the reason when it cannot be opened.
    bool open(const std::string& fileName, std::string& error);
    bool isOpen() const { return out_.is_open(); }
    void record(char direction, const std::uint8_t* report, std::size_t size);
    // Why the trace stopped being written; empty while it is written.
    const std::string& error() const { return error_; }

    // One line as it is written, without its end.
    static std::string line(long long ms, char direction, const std::uint8_t* report,
                            std::size_t size);

  private:
    std::ofstream out_;
    std::string fileName_;
    std::string error_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace zr80
