/*
 * Gives one read or write at a time a time limit. transfer() starts it, waits for the event and,
 * when the time is up, cancels it and waits for its end, because the system uses `ov` and the
 * buffer until then. The one event serves all transfers of an object, so two must not run at once.
 */
#include "hid/windows/overlapped_io.h"

#include <windows.h>

#include "hid/windows/win_text.h"

namespace zr80::win {

OverlappedIo::OverlappedIo() {
    // Manual reset: the wait below must not consume the signal that
    // GetOverlappedResult may still look at.
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event_ == nullptr) throwLastError("Cannot create the event of overlapped I/O");
}

OverlappedIo::~OverlappedIo() {
    CloseHandle(event_);
}

std::size_t OverlappedIo::read(void* handle, void* buf, std::size_t size, int timeoutMs,
                               const std::string& what) {
    return transfer(true, handle, buf, size, timeoutMs, what);
}

std::size_t OverlappedIo::write(void* handle, const void* buf, std::size_t size, int timeoutMs,
                                const std::string& what) {
    return transfer(false, handle, const_cast<void*>(buf), size, timeoutMs, what);
}

std::size_t OverlappedIo::transfer(bool reading, void* handle, void* buf, std::size_t size,
                                   int timeoutMs, const std::string& what) {
    // The system takes the length as 32 bits; a larger one would be cut silently by the cast
    // below.
    if (size > MAXDWORD) throwWindowsError(what, ERROR_INVALID_PARAMETER);
    OVERLAPPED ov{};
    ov.hEvent = event_;
    ResetEvent(event_);
    const DWORD length = static_cast<DWORD>(size);
    const BOOL started = reading ? ReadFile(handle, buf, length, nullptr, &ov)
                                 : WriteFile(handle, buf, length, nullptr, &ov);
    DWORD moved = 0;
    if (!started) {
        const DWORD error = GetLastError();
        // Pending is the normal start of an overlapped transfer; any other error means that none
        // is under way.
        if (error != ERROR_IO_PENDING) throwWindowsError(what, error);
        const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        const DWORD waited = WaitForSingleObject(event_, limit);
        if (waited != WAIT_OBJECT_0) {
            // Fetched before the cancel, which may overwrite the last error.
            const DWORD waitError = waited == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS;
            // Only this transfer; the buffer stays in use until it has ended.
            CancelIoEx(handle, &ov);
            const BOOL ended = GetOverlappedResult(handle, &ov, &moved, TRUE);
            const DWORD endError = ended ? ERROR_SUCCESS : GetLastError();
            if (waited == WAIT_TIMEOUT) {
                // Ended on its own before the cancel reached it: what it moved
                // counts.
                if (ended) return moved;
                // Aborted means the cancel took effect, which is the time-out the caller sees as
                // 0. Another error is the transfer's own and is thrown.
                if (endError == ERROR_OPERATION_ABORTED) return 0;
                throwWindowsError(what, endError);
            }
            throwWindowsError(what, waitError != ERROR_SUCCESS ? waitError : endError);
        }
    }
    // Reached once the transfer has ended, at once or within the limit, so there is nothing left
    // to wait for.
    if (!GetOverlappedResult(handle, &ov, &moved, FALSE)) throwLastError(what);
    return moved;
}

}  // namespace zr80::win
