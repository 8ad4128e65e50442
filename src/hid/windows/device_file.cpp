#include "hid/windows/device_file.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <thread>

#include "hid/windows/win_text.h"

namespace zr80::win {

namespace {

std::mutex& filesMutex() {
    static std::mutex mutex;
    return mutex;
}

// The open files of this process by normalised path.
std::map<std::wstring, std::weak_ptr<DeviceFile>>& openFiles() {
    static std::map<std::wstring, std::weak_ptr<DeviceFile>> files;
    return files;
}

// Others may read along, nobody else may write (see the header).
constexpr DWORD kShareMode = FILE_SHARE_READ;

}  // namespace

std::shared_ptr<DeviceFile> DeviceFile::open(const std::wstring& path, bool read, bool write,
                                             const std::string& what) {
    std::wstring key = normalisedPath(path);
    std::unique_lock lock(filesMutex());
    auto& files = openFiles();
    for (auto found = files.find(key); found != files.end(); found = files.find(key)) {
        if (std::shared_ptr<DeviceFile> file = found->second.lock()) {
            if ((read && !file->read_) || (write && !file->write_))
                throwWindowsError(what + " (open in this program with other access)",
                                  ERROR_SHARING_VIOLATION);
            return file;
        }
        // The last handle is closing it in another thread; until the file is
        // closed a new one would be refused as if another program held it.
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    const DWORD access = (read ? GENERIC_READ : 0) | (write ? GENERIC_WRITE : 0);
    HANDLE handle = CreateFileW(path.c_str(), access, kShareMode, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throwLastError(what);
    std::shared_ptr<DeviceFile> file(new DeviceFile(handle, key, read, write));
    files[std::move(key)] = file;
    return file;
}

bool DeviceFile::heldHere(const std::wstring& path) {
    const std::lock_guard lock(filesMutex());
    const auto found = openFiles().find(normalisedPath(path));
    return found != openFiles().end() && !found->second.expired();
}

unsigned long DeviceFile::tryOpen(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareMode, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(handle);
    return 0;
}

DeviceFile::~DeviceFile() {
    const std::lock_guard lock(filesMutex());
    CloseHandle(handle_);
    openFiles().erase(key_);
}

}  // namespace zr80::win
