#pragma once

// An open HID interface path as the process holds it, shared by all handles
// of that path in this program.
//
// The share mode keeps other programs from writing to the device while it is
// open here: it is opened sharing reading only, so a second program that
// asks to write (another instance of this tool, say) is refused with
// ERROR_SHARING_VIOLATION, while one that only reads along may open it (each
// opener of a HID interface gets its own copy of the input reports). Within
// this program a second open() of the same path takes the same file, so that
// the program does not shut itself out.

#include <memory>
#include <string>
#include <utility>

namespace zr80::win {

class DeviceFile {
  public:
    // The file of `path` (UTF-16, as the system spells it) for the access
    // asked: the one this program has open already, or a new one.
    // std::system_error with `what` and the system's message when it cannot
    // be opened; ERROR_SHARING_VIOLATION when another program holds it or
    // this program holds it without the access asked.
    static std::shared_ptr<DeviceFile> open(const std::wstring& path, bool read, bool write,
                                            const std::string& what);
    // True while some handle of this program holds `path`.
    static bool heldHere(const std::wstring& path);
    // Opens `path` for reading and writing as open() would, and closes it
    // again at once: 0 when it opens, else the system's error code.
    static unsigned long tryOpen(const std::wstring& path);

    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    void* handle() const { return handle_; }
    bool readable() const { return read_; }
    bool writable() const { return write_; }

  private:
    DeviceFile(void* handle, std::wstring key, bool read, bool write)
        : handle_(handle), key_(std::move(key)), read_(read), write_(write) {}

    void* handle_;
    std::wstring key_;
    bool read_;
    bool write_;
};

}  // namespace zr80::win
