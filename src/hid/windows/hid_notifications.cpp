/*
 * Carries arrivals and removals of HID interfaces from a thread of the system to whoever takes
 * them. HidNotifications registers onNotification with the queue as its context; the callback
 * picks out kind and path and adds them, which wakes a waiting thread. The queue's mutex covers
 * both the list and its signal. A registration that fails leaves a reason in error_ and no events,
 * and the queue must outlive the registration.
 */
#include "hid/windows/hid_notifications.h"

// clang-format off
#include <windows.h>
#include <cfgmgr32.h>
// clang-format on

#include <cstdio>
#include <utility>

#include "hid/windows/win_text.h"

namespace zr80::win {

void HidEventQueue::add(HidEvent::Kind kind, std::wstring_view path) {
    // Converted before the lock is taken: a failure leaves the queue as it was, and other threads
    // are not held up meanwhile.
    HidEvent event{kind, toUtf8(normalisedPath(path))};
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    wait_.setNow();
}

std::vector<HidEvent> HidEventQueue::take() {
    const std::lock_guard lock(mutex_);
    std::vector<HidEvent> taken;
    taken.swap(events_);
    // Cleared under the same lock as the swap. Otherwise an event added in between would lose its
    // signal and lie unnoticed until the next one.
    wait_.setNone();
    return taken;
}

namespace {

// The HID interface class.
constexpr GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// cfgmgr32's declarations of these calls are not in every header set.
using RegisterNotification = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER, PVOID, PCM_NOTIFY_CALLBACK,
                                                PHCMNOTIFICATION);
using UnregisterNotification = CONFIGRET(WINAPI*)(HCMNOTIFICATION);

DWORD CALLBACK onNotification(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action,
                              PCM_NOTIFY_EVENT_DATA data, DWORD dataSize) {
    // `data` is a union, and DeviceInterface may be read only when the filter type says so.
    if (data == nullptr || data->FilterType != CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE)
        return ERROR_SUCCESS;
    HidEvent::Kind kind;
    if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL)
        kind = HidEvent::Kind::arrival;
    else if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL)
        kind = HidEvent::Kind::removal;
    else
        return ERROR_SUCCESS;
    // The path ends with the data or its terminating zero, whichever comes
    // first.
    const auto* path = data->u.DeviceInterface.SymbolicLink;
    // `dataSize` counts bytes from the start of the whole record, not from the path, hence the
    // step through a char pointer.
    const auto* end =
        reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(data) + dataSize);
    std::size_t length = 0;
    while (path + length < end && path[length] != L'\0')
        ++length;
    // No exception may leave through the system's code that called this function.
    try {
        static_cast<HidEventQueue*>(context)->add(kind, std::wstring_view(path, length));
    } catch (...) {
        // Out of memory: the event is lost, the system's thread goes on.
    }
    return ERROR_SUCCESS;
}

std::string configRetText(CONFIGRET code) {
    char text[64];
    std::snprintf(text, sizeof text, "CONFIGRET 0x%lX", static_cast<unsigned long>(code));
    return text;
}

}  // namespace

HidNotifications::HidNotifications(HidEventQueue& queue) : queue_(queue) {
    HMODULE cfgmgr = GetModuleHandleW(L"cfgmgr32.dll");
    if (cfgmgr == nullptr) cfgmgr = LoadLibraryW(L"cfgmgr32.dll");
    if (cfgmgr == nullptr) {
        error_ = "cfgmgr32.dll cannot be loaded: " + windowsError(GetLastError()).message();
        return;
    }
    // Held as a plain function pointer, the type unregister_ has too, and cast to the true
    // signature before the call.
    const auto registerAddress =
        reinterpret_cast<void (*)()>(GetProcAddress(cfgmgr, "CM_Register_Notification"));
    const auto unregisterAddress =
        reinterpret_cast<void (*)()>(GetProcAddress(cfgmgr, "CM_Unregister_Notification"));
    if (registerAddress == nullptr || unregisterAddress == nullptr) {
        error_ =
            "cfgmgr32.dll has no CM_Register_Notification/CM_Unregister_Notification (Windows 8 "
            "or later has them)";
        return;
    }
    CM_NOTIFY_FILTER filter{};
    filter.cbSize = sizeof filter;
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    filter.u.DeviceInterface.ClassGuid = kHidInterfaceClass;
    HCMNOTIFICATION registration = nullptr;
    const auto registerCall = reinterpret_cast<RegisterNotification>(registerAddress);
    // Callbacks may start before this call returns; they touch only the queue, which is complete
    // by then, and not this object.
    const CONFIGRET rc = registerCall(&filter, &queue_, onNotification, &registration);
    if (rc != CR_SUCCESS || registration == nullptr) {
        error_ = "CM_Register_Notification failed: " + configRetText(rc);
        return;
    }
    // Set together and only on success, so that the destructor can judge by registration_ alone
    // whether there is something to undo.
    registration_ = registration;
    unregister_ = unregisterAddress;
}

HidNotifications::~HidNotifications() {
    if (registration_ == nullptr) return;
    reinterpret_cast<UnregisterNotification>(unregister_)(
        static_cast<HCMNOTIFICATION>(registration_));
}

}  // namespace zr80::win
