#pragma once

// Overlapped files that behave like a HID interface without one: a named
// pipe in message mode moves whole messages as an interface moves reports.

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace zr80::testing_support {

// A unique name for this process and test.
inline std::wstring uniqueName(const wchar_t* kind) {
    static std::atomic<int> counter{0};
    return std::wstring(L"zr80-") + kind + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter);
}

// The server end of a message-mode pipe, both ends overlapped; the client
// end is opened by the test (by name) or here.
class Pipe {
  public:
    explicit Pipe(DWORD bufferSize = 4096) : name_(L"\\\\.\\pipe\\" + uniqueName(L"pipe")) {
        server_ = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                   bufferSize, bufferSize, 0, nullptr);
        EXPECT_NE(server_, INVALID_HANDLE_VALUE) << GetLastError();
    }
    ~Pipe() {
        if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
        if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    const std::wstring& name() const { return name_; }
    HANDLE server() const { return server_; }

    // Opens the client end here.
    HANDLE client() {
        if (client_ == INVALID_HANDLE_VALUE) {
            client_ = CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
            EXPECT_NE(client_, INVALID_HANDLE_VALUE) << GetLastError();
        }
        return client_;
    }
    void closeClient() {
        if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
        client_ = INVALID_HANDLE_VALUE;
    }
    void closeServer() {
        if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
        server_ = INVALID_HANDLE_VALUE;
    }

  private:
    std::wstring name_;
    HANDLE server_ = INVALID_HANDLE_VALUE;
    HANDLE client_ = INVALID_HANDLE_VALUE;
};

// An empty file in the temporary folder, removed afterwards.
class TempFile {
  public:
    TempFile() : path_(std::filesystem::temp_directory_path() / (uniqueName(L"file") + L".bin")) {
        const HANDLE h = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        CloseHandle(h);
    }
    ~TempFile() { DeleteFileW(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::wstring wide() const { return path_.wstring(); }
    std::string utf8() const {
        const std::u8string text = path_.u8string();
        return std::string(text.begin(), text.end());
    }

  private:
    std::filesystem::path path_;
};

// Opens `path` as another program would; the error code, 0 when it opens
// (and it is closed again at once).
inline DWORD openAsAnotherProgram(const std::wstring& path, DWORD access, DWORD share) {
    const HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(h);
    return 0;
}

}  // namespace zr80::testing_support
