#pragma once
// UTF-8 (the client's strings) to and from UTF-16 (the Win32 wide API), and small helpers the
// Windows files share.
#include <windows.h>

#include <string>

namespace platform::win {

std::wstring wide(const std::string& utf8);
std::string narrow(const std::wstring& utf16);
// The full path of this process's executable.
std::wstring own_exe();
// The folder holding this process's executable, without a trailing separator.
std::wstring own_dir();
// The full executable path of process pid, empty when it cannot be opened (gone, another user).
std::wstring exe_of(DWORD pid);
// Case-insensitive comparison of two full paths, as the file system compares them.
bool same_path(const std::wstring& a, const std::wstring& b);
// One argument quoted for a command line as CommandLineToArgvW reads it back.
std::wstring quote_arg(const std::wstring& arg);

// Closes the handle when it goes out of scope.
class Handle {
  public:
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool ok() const { return h_ && h_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE h = nullptr) {
        if (ok()) CloseHandle(h_);
        h_ = h;
    }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }

  private:
    HANDLE h_;
};

}  // namespace platform::win
