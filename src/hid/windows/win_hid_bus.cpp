/*
 * Lists, identifies and opens HID interfaces through the Windows APIs. open() gets the shared
 * DeviceFile of a path, reads the interface's facts once and hands both to a WinHidHandle, which
 * answers questions from the facts and moves reports through its own OverlappedIo. Device events
 * take a separate path: the notifications fill a queue that the bus waits on and empties.
 * platformFindings() combines the listing, the identification without access and a trial opening
 * for the connection check.
 */
#include "hid/windows/win_hid_bus.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// hid.dll's headers declare C functions without saying so.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/device_layout.h"
#include "hid/windows/connection_check_windows.h"
#include "hid/windows/device_file.h"
#include "hid/windows/hid_notifications.h"
#include "hid/windows/overlapped_io.h"
#include "hid/windows/win_hid_handle.h"
#include "hid/windows/win_text.h"

namespace zr80 {

namespace win {

namespace {

// The HID interface class.
GUID hidInterfaceClass() {
    GUID guid;
    HidD_GetHidGuid(&guid);
    return guid;
}

// The last error, or `fallback` when the failed call set none.
DWORD lastErrorOr(DWORD fallback) {
    // Without the fallback, a call that fails but leaves the last error at 0 would raise an
    // exception with the text of success.
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

struct HandleClose {
    void operator()(HANDLE handle) const {
        // unique_ptr skips only null, while CreateFileW reports failure as INVALID_HANDLE_VALUE,
        // which is not null.
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleClose>;

struct DeviceInfoListDestroy {
    void operator()(HDEVINFO set) const { SetupDiDestroyDeviceInfoList(set); }
};
using DeviceInfoList = std::unique_ptr<void, DeviceInfoListDestroy>;

struct PreparsedDataFree {
    void operator()(PHIDP_PREPARSED_DATA data) const { HidD_FreePreparsedData(data); }
};
using PreparsedData = std::unique_ptr<_HIDP_PREPARSED_DATA, PreparsedDataFree>;

std::optional<HidAttributes> attributesOf(HANDLE handle) {
    HIDD_ATTRIBUTES a{};
    // The call expects the size of the structure to be filled in beforehand.
    a.Size = sizeof a;
    if (!HidD_GetAttributes(handle, &a)) return std::nullopt;
    return HidAttributes{a.VendorID, a.ProductID, a.VersionNumber};
}

// One opening of an interface. Several of these may share a DeviceFile, which is closed when the
// last of them goes, but each keeps its own facts and its own event for transfers.
class WinHidHandle final : public HidHandle {
  public:
    WinHidHandle(std::shared_ptr<DeviceFile> file, HidInterfaceFacts facts)
        : file_(std::move(file)), facts_(std::move(facts)) {}

    HidAttributes attributes() override {
        // The attributes were asked for in open(), and the error of that moment is not kept, so a
        // general failure stands in for it. THidDevice::GetAttributes turns it into an EHidError.
        if (!facts_.attributes)
            throwWindowsError("Cannot retrieve the attributes of HID device " + facts_.path,
                              ERROR_GEN_FAILURE);
        return *facts_.attributes;
    }

    HidCaps caps() override {
        // Not a system failure: the device's report descriptor says nothing
        // usable.
        if (!facts_.caps)
            throw std::runtime_error("HidP_GetCaps failed for HID device " + facts_.path);
        return *facts_.caps;
    }

    std::string productString() override { return facts_.product; }

    std::size_t read(std::uint8_t* buf, std::size_t size, int timeoutMs) override {
        const std::string what = "Cannot read from HID device " + facts_.path;
        // The access this handle was opened with counts, not that of the file: a handle opened for
        // writing only may share a file that is also open for reading.
        if (!facts_.read) throwWindowsError(what + " (not open for reading)", ERROR_ACCESS_DENIED);
        const std::uint16_t length = reportLength(&HidCaps::inputReportLength);
        checkSize(length, size, "input", what);
        // Windows wants room for the whole report and gives it whole.
        return io_.read(file_->handle(), buf, length, timeoutMs, what);
    }

    // Sends exactly one output report from the front of `buf`. With 65-byte reports, a buffer of
    // 100 bytes sends its first 65, and one of 64 is refused.
    std::size_t write(const std::uint8_t* buf, std::size_t size, int timeoutMs) override {
        const std::string what = "Cannot write to HID device " + facts_.path;
        if (!facts_.write) throwWindowsError(what + " (not open for writing)", ERROR_ACCESS_DENIED);
        const std::uint16_t length = reportLength(&HidCaps::outputReportLength);
        checkSize(length, size, "output", what);
        // Windows takes only reports of exactly the output report length.
        return io_.write(file_->handle(), buf, length, timeoutMs, what);
    }

  private:
    std::uint16_t reportLength(std::uint16_t HidCaps::*field) const {
        // Unknown capabilities count as length 0, which checkSize refuses as a transfer that is
        // not supported.
        return facts_.caps ? (*facts_.caps).*field : 0;
    }

    // A buffer shorter than the report would cut it (reading) or send a
    // short one (writing); refused before any transfer.
    void checkSize(std::uint16_t reportLength, std::size_t size, const char* kind,
                   const std::string& what) const {
        // Tested first, because a length of 0 would pass the comparison below with any buffer.
        if (reportLength == 0)
            throwWindowsError(what + " (it has no " + kind + " reports)", ERROR_NOT_SUPPORTED);
        if (size < reportLength)
            throwWindowsError(what + " (buffer of " + std::to_string(size) +
                                  " bytes, shorter than the " + kind + " report of " +
                                  std::to_string(reportLength) + " bytes)",
                              ERROR_INSUFFICIENT_BUFFER);
    }

    std::shared_ptr<DeviceFile> file_;
    HidInterfaceFacts facts_;
    // One transfer at a time per handle, as the device's requests and
    // answers alternate.
    OverlappedIo io_;
};

}  // namespace

std::unique_ptr<HidHandle> makeHidHandle(std::shared_ptr<DeviceFile> file,
                                         HidInterfaceFacts facts) {
    return std::make_unique<WinHidHandle>(std::move(file), std::move(facts));
}

}  // namespace win

// The bus's share in device events. Destroying the notifications unregisters and waits for running
// callbacks, so none can add to a queue that is already gone.
struct WinHidBus::Impl {
    win::HidEventQueue queue;
    win::HidNotifications notifications{queue};  // after queue: goes first
};

WinHidBus::WinHidBus() : impl_(std::make_unique<Impl>()) {}

WinHidBus::~WinHidBus() = default;

// Walks the present interfaces by index until the system reports no more; any other end or error
// throws, so a partial list is never returned. The paths get the same spelling as those in
// HidEventQueue::add, so that an event can be matched with a listed path.
std::vector<std::string> WinHidBus::enumerateDevicePaths() {
    using namespace win;
    const GUID hidClass = hidInterfaceClass();
    HDEVINFO raw =
        SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (raw == INVALID_HANDLE_VALUE) throwLastError("Cannot list the HID devices");
    const DeviceInfoList set(raw);

    std::vector<std::string> paths;
    SP_DEVICE_INTERFACE_DATA item{};
    item.cbSize = sizeof item;
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set.get(), nullptr, &hidClass, index, &item);
         ++index) {
        DWORD required = 0;
        // Called without a buffer to learn the size: it is expected to fail with
        // ERROR_INSUFFICIENT_BUFFER and to leave the size in `required`.
        if (!SetupDiGetDeviceInterfaceDetailW(set.get(), &item, nullptr, 0, &required, nullptr)) {
            const DWORD error = GetLastError();
            if (error != ERROR_INSUFFICIENT_BUFFER)
                throwWindowsError("Cannot list the HID devices", error);
        }
        // The record's head must fit before its cbSize is written. The buffer is counted in whole
        // DWORDs, rounded up: 101 bytes take 26 of them, which is 104 bytes.
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            throwWindowsError("Cannot list the HID devices", ERROR_INVALID_DATA);
        // Aligned for the record that heads it.
        std::vector<DWORD> buffer((required + sizeof(DWORD) - 1) / sizeof(DWORD));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // The size of the fixed record, not of the buffer; the system checks it to know which
        // layout the caller uses.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set.get(), &item, detail, required, nullptr, nullptr))
            throwLastError("Cannot list the HID devices");
        std::string path = toUtf8(normalisedPath(detail->DevicePath));
        if (!path.empty()) paths.push_back(std::move(path));
    }
    // The loop also ends when the enumeration fails, and only the last error tells that from the
    // regular end. It must be read before any other system call.
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_ITEMS) throwWindowsError("Cannot list the HID devices", error);
    return paths;
}

// The USB identity of `path`, or nothing when the path cannot be converted, opened or queried. It
// does not throw for these, so one odd interface does not stop platformFindings() from looking at
// the rest.
std::optional<HidAttributes> WinHidBus::attributesWithoutOpening(const std::string& path) {
    using namespace win;
    std::wstring wide;
    try {
        wide = toWide(path);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    // No access asked: allowed even for the interfaces the system holds.
    const UniqueHandle handle(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) return std::nullopt;
    return attributesOf(handle.get());
}

// Opens `path` and gathers all facts before a handle exists. If a later step throws, `file` is
// released, which closes the device unless another handle of this program still shares it.
std::unique_ptr<HidHandle> WinHidBus::open(const std::string& path, bool read, bool write) {
    using namespace win;
    const std::string what = "Cannot open HID device " + path;
    const std::wstring wide = toWide(path);
    std::shared_ptr<DeviceFile> file;
    try {
        file = DeviceFile::open(wide, read, write, what);
    } catch (const std::system_error& e) {
        // Another program has it for writing (or writes while this one asks
        // to). Said so for the tool's device only: for any other interface
        // it is no news.
        if (e.code() == windowsError(ERROR_SHARING_VIOLATION) && !DeviceFile::heldHere(wide)) {
            const auto known = attributesWithoutOpening(path);
            if (known && protocol::isZr80(known->vendorId, known->productId))
                throw HidDeviceBusy(0, path);
        }
        throw;
    }

    HidInterfaceFacts facts;
    facts.path = path;
    facts.read = read;
    facts.write = write;
    HANDLE handle = file->handle();
    // A failure here does not stop the opening; it shows only when attributes() is called.
    facts.attributes = attributesOf(handle);

    PHIDP_PREPARSED_DATA raw = nullptr;
    // Thrown at once, unlike a failure of HidP_GetCaps below, which leaves the capabilities empty
    // until caps() is called. THidDevice::Open reports the two differently: this one with the
    // system's text, the other as kHidNoCaps.
    if (!HidD_GetPreparsedData(handle, &raw) || raw == nullptr)
        throwWindowsError("Cannot read the report descriptor of HID device " + path,
                          lastErrorOr(ERROR_GEN_FAILURE));
    const PreparsedData preparsed(raw);
    HIDP_CAPS caps{};
    if (HidP_GetCaps(preparsed.get(), &caps) == HIDP_STATUS_SUCCESS)
        facts.caps = HidCaps{caps.InputReportByteLength, caps.OutputReportByteLength,
                             caps.FeatureReportByteLength, caps.Usage, caps.UsagePage};

    // 126 UTF-16 units at most, the last unit of the buffer stays zero.
    wchar_t product[127] = {};
    // The length is given in bytes: 252 of the buffer's 254. A device without a product string
    // leaves the name empty and still opens.
    if (HidD_GetProductString(handle, product, sizeof product - sizeof(wchar_t)))
        facts.product = toUtf8(product);
    return makeHidHandle(std::move(file), std::move(facts));
}

// Without a registration nothing is ever queued, so reportsEvents() tells whether waiting here can
// bring events at all.
bool WinHidBus::waitForEvents(int timeoutMs) {
    return impl_->queue.wait(timeoutMs);
}

void WinHidBus::interruptEventWait() {
    impl_->queue.interrupt();
}

bool WinHidBus::reportsEvents() const {
    return impl_->notifications.active();
}

std::vector<HidEvent> WinHidBus::takeEvents() {
    return impl_->queue.take();
}

std::string WinHidBus::notificationError() const {
    return impl_->notifications.error();
}

// Gathers the ZR80s without asking for read or write access, so devices held by another program
// are found too. A failed listing becomes a finding instead of an exception.
std::vector<ConnectionFinding> WinHidBus::platformFindings() {
    std::vector<WindowsZr80> found;
    std::optional<std::string> listError;
    try {
        for (const std::string& path : enumerateDevicePaths()) {
            const auto known = attributesWithoutOpening(path);
            if (known && protocol::isZr80(known->vendorId, known->productId))
                found.push_back({path, *known});
        }
    } catch (const std::system_error& e) {
        listError = e.what();
    }
    return windowsConnectionFindings(found, listError, [](const std::string& path) {
        using namespace win;
        // Starts out as `fails`, so the paths that only set the error text need not set the
        // result.
        OpenTrial trial;
        std::wstring wide;
        try {
            wide = toWide(path);
        } catch (const std::system_error& e) {
            trial.error = e.code().message();
            return trial;
        }
        // Must come before the trial opening: this program's own file shares reading only, so the
        // trial would be refused with ERROR_SHARING_VIOLATION and blamed on another program.
        if (DeviceFile::heldHere(wide)) {
            trial.result = OpenTrial::Result::heldHere;
            return trial;
        }
        const DWORD error = DeviceFile::tryOpen(wide);
        if (error == 0)
            trial.result = OpenTrial::Result::opens;
        else if (error == ERROR_SHARING_VIOLATION)
            trial.result = OpenTrial::Result::heldElsewhere;
        else
            trial.error = windowsError(error).message();
        return trial;
    });
}

}  // namespace zr80
