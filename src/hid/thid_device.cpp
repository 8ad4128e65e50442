/*
 * Opens one HID interface through the bus and moves whole reports over it. Open comes first: it
 * takes over the handle and keeps its capabilities, whose report lengths decide what ReadReport,
 * WriteReport and DrainInput do. Requests on an inactive device throw, while DrainInput takes it
 * as having nothing to drop.
 */
#include "hid/thid_device.h"

#include <system_error>

namespace zr80 {

THidDevice::THidDevice(HidBus& bus) : bus_(bus) {}

THidDevice::~THidDevice() {
    Close();
}

std::vector<std::string> THidDevice::EnumerateDevicePaths() {
    return bus_.enumerateDevicePaths();
}

void THidDevice::Open(const std::string& path, bool readAccess, bool writeAccess) {
    Close();
    std::unique_ptr<HidHandle> handle = bus_.open(path, readAccess, writeAccess);
    if (!handle) throw std::system_error(std::make_error_code(std::errc::no_such_device), path);
    handle_ = std::move(handle);
    DevicePath_ = path;
    // A failure here closes the device again. A std::system_error keeps its own text; anything
    // else, such as the std::runtime_error of the Windows handle, becomes kHidNoCaps.
    try {
        caps_ = handle_->caps();
    } catch (const std::system_error&) {
        Close();
        throw;
    } catch (...) {
        Close();
        throw EHidError(kHidNoCaps);
    }
}

void THidDevice::Close() {
    DevicePath_.clear();
    handle_.reset();
    caps_ = {};
}

void THidDevice::requireActive() const {
    if (!Active()) throw EHidError(kHidInactive);
}

HidAttributes THidDevice::GetAttributes() {
    requireActive();
    try {
        return handle_->attributes();
    } catch (const std::system_error&) {
        throw EHidError(kHidNoAttributes);
    }
}

std::string THidDevice::ProductString() {
    requireActive();
    return handle_->productString();
}

void THidDevice::ReadReport(std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    requireActive();
    if (caps_.inputReportLength == 0) throw EHidError(kHidReadNotSupported);
    if (caps_.inputReportLength > size) throw EHidError(kHidReadSize);
    const std::size_t got = handle_->read(buffer, caps_.inputReportLength, timeoutMs);
    if (got == 0) throw EHidError(kHidReadTimeout);
    if (trace_) trace_('<', buffer, got);
    // A longer buffer passes the check above but fails here: with 64-byte reports, a `size` of 65
    // gets 64 bytes and throws, after the report was consumed and traced.
    if (got != size) throw EHidError(kHidReadDataSize);
}

void THidDevice::WriteReport(const std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    requireActive();
    if (caps_.outputReportLength == 0) throw EHidError(kHidWriteNotSupported);
    if (caps_.outputReportLength > size) throw EHidError(kHidWriteSize);
    // Traced before the transfer, so a write that times out still leaves its line.
    if (trace_) trace_('>', buffer, caps_.outputReportLength);
    const std::size_t put = handle_->write(buffer, caps_.outputReportLength, timeoutMs);
    if (put == 0) throw EHidError(kHidWriteTimeout);
    if (put != size) throw EHidError(kHidWriteDataSize);
}

int THidDevice::DrainInput() {
    if (!Active() || caps_.inputReportLength == 0) return 0;
    std::vector<std::uint8_t> buffer(caps_.inputReportLength);
    int dropped = 0;
    // A limit of 0 takes only what has already arrived; the first read that brings nothing ends
    // the loop.
    while (handle_->read(buffer.data(), buffer.size(), 0) > 0) {
        if (trace_) trace_('<', buffer.data(), buffer.size());
        ++dropped;
    }
    return dropped;
}

}  // namespace zr80
