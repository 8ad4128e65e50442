/*
 * Appends HID reports to a text file, one line each, with the milliseconds since open succeeded.
 * Until then, record does nothing, so it can be called whether or not a trace is wanted.
 */
#include "device/report_trace.h"

#include <cerrno>
#include <cstring>

namespace zr80::device {

bool ReportTrace::open(const std::string& fileName, std::string& error) {
    // Earlier runs stay in the file, while the times start again from zero with each open.
    out_.open(fileName, std::ios::app | std::ios::binary);
    if (!out_) {
        error = "cannot open " + fileName + ": " + std::strerror(errno);
        return false;
    }
    start_ = std::chrono::steady_clock::now();
    return true;
}

std::string ReportTrace::line(long long ms, char direction, const std::uint8_t* report,
                              std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s = std::to_string(ms);
    s += direction;
    s += ' ';
    // High digit first: 12 ms, direction '>' and the bytes 00 A7 give "12> 00a7".
    for (std::size_t i = 0; i < size; ++i) {
        s += kHex[report[i] >> 4];
        s += kHex[report[i] & 0x0F];
    }
    return s;
}

void ReportTrace::record(char direction, const std::uint8_t* report, std::size_t size) {
    if (!out_.is_open()) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count();
    // Flushed line by line: the trace must survive a crash of the run.
    out_ << line(static_cast<long long>(ms), direction, report, size) << '\n' << std::flush;
}

}  // namespace zr80::device
