/*
 * Keeps a Windows machine awake through a power request whose lifetime is that of a lock object.
 * inhibit creates and sets the request, then hands its handle to the lock, whose destructor clears
 * and closes it. Elsewhere systemSuspendInhibitor returns null, so its callers must check.
 */
#include "setup/power_request_inhibitor.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zr80::setup {

#ifdef _WIN32
namespace {

std::wstring wide(const std::string& utf8) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text returns early. The first
    // call below measures, the second converts.
    if (utf8.empty()) return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                              n);
    return out;
}

class PowerRequestLock : public SuspendLock {
  public:
    explicit PowerRequestLock(HANDLE request) : request_(request) {}
    ~PowerRequestLock() override {
        ::PowerClearRequest(request_, PowerRequestSystemRequired);
        ::CloseHandle(request_);
    }
    // A copy would clear and close the same handle twice.
    PowerRequestLock(const PowerRequestLock&) = delete;
    PowerRequestLock& operator=(const PowerRequestLock&) = delete;

  private:
    HANDLE request_;
};

}  // namespace

std::unique_ptr<SuspendLock> PowerRequestInhibitor::inhibit(const std::string& why) {
    std::wstring reason = wide(who_ + ": " + why);
    REASON_CONTEXT context{};
    context.Version = POWER_REQUEST_CONTEXT_VERSION;
    context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    context.Reason.SimpleReasonString = reason.data();
    const HANDLE request = ::PowerCreateRequest(&context);
    if (request == INVALID_HANDLE_VALUE || request == nullptr) return nullptr;
    // No lock owns the handle yet, so it is closed here by hand.
    if (!::PowerSetRequest(request, PowerRequestSystemRequired)) {
        ::CloseHandle(request);
        return nullptr;
    }
    return std::make_unique<PowerRequestLock>(request);
}

#endif

std::unique_ptr<SuspendInhibitor> systemSuspendInhibitor(const std::string& who) {
#ifdef _WIN32
    return std::make_unique<PowerRequestInhibitor>(who);
#else
    (void)who;
    return nullptr;
#endif
}

}  // namespace zr80::setup
