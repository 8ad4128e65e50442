#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hid/hid_bus.h"

namespace zr80 {

// A failure at HID level, with one of the fixed messages below.
class EHidError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kHidNoCaps = "Cannot retrieve capabilities";
inline constexpr const char* kHidInactive =
    "Cannot perform this operation on an inactive HID device";
inline constexpr const char* kHidNoAttributes = "Cannot retrieve attributes";
inline constexpr const char* kHidReadNotSupported = "Read is not supported";
inline constexpr const char* kHidReadSize = "Incorrect read size";
inline constexpr const char* kHidReadTimeout = "Read timeout";
inline constexpr const char* kHidReadDataSize = "Incorrect size of read data";
inline constexpr const char* kHidWriteNotSupported = "Write is not supported";
inline constexpr const char* kHidWriteSize = "Incorrect write size";
inline constexpr const char* kHidWriteTimeout = "Write timeout";
inline constexpr const char* kHidWriteDataSize = "Incorrect size of written data";

// One HID interface of the machine, opened by path, moving whole reports
// with a time limit. Platform failures come as std::system_error with the
// system's text, HID-level failures as EHidError.
class THidDevice {
  public:
    explicit THidDevice(HidBus& bus);
    ~THidDevice();
    THidDevice(const THidDevice&) = delete;
    THidDevice& operator=(const THidDevice&) = delete;

    std::vector<std::string> EnumerateDevicePaths();
    // Closes first; a failure after the path was opened leaves it closed.
    void Open(const std::string& path, bool readAccess, bool writeAccess);
    void Close();
    bool Active() const { return handle_ != nullptr; }

    HidAttributes GetAttributes();
    std::uint16_t VendorId() { return GetAttributes().vendorId; }
    std::uint16_t ProductId() { return GetAttributes().productId; }
    std::string ProductString();

    // One report of exactly `size` bytes, report-ID byte first.
    void ReadReport(std::uint8_t* buffer, std::size_t size, int timeoutMs);
    void WriteReport(const std::uint8_t* buffer, std::size_t size, int timeoutMs);
    // Reads and drops whatever input is already waiting (a late answer);
    // the number of reports dropped.
    int DrainInput();

    const std::string& DevicePath() const { return DevicePath_; }
    std::uint16_t InputReportLength() const { return caps_.inputReportLength; }
    std::uint16_t OutputReportLength() const { return caps_.outputReportLength; }
    std::uint16_t FeatureReportLength() const { return caps_.featureReportLength; }
    std::uint16_t Usage() const { return caps_.usage; }
    std::uint16_t UsagePage() const { return caps_.usagePage; }

    // Sees every report that goes over the link: '>' sent, '<' received.
    using Trace = std::function<void(char direction, const std::uint8_t* report, std::size_t size)>;
    void setTrace(Trace trace) { trace_ = std::move(trace); }

    HidBus& bus() { return bus_; }

  private:
    void requireActive() const;

    HidBus& bus_;
    std::unique_ptr<HidHandle> handle_;
    std::string DevicePath_;
    HidCaps caps_;
    Trace trace_;
};

}  // namespace zr80
