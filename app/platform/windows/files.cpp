// Private files on Windows. The Linux forms' guarantees, in Win32 terms: CREATE_NEW with
// FILE_FLAG_OPEN_REPARSE_POINT (never an existing file, never through a link, a dangling one
// included), MoveFileExW without MOVEFILE_REPLACE_EXISTING (never over what is there), handles
// not inheritable, and no ACL of our own: files and folders under %APPDATA% inherit the user
// profile's rights (the user, SYSTEM and Administrators), which keep them from other users.
// clang-format off
#include <windows.h>
// clang-format on

#include "app/platform/files.h"

#include <algorithm>
#include <cstdio>

#include "app/platform/protect.h"
#include "app/platform/windows/win_text.h"

namespace platform {
namespace {

std::string error_text(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
    if (w.empty()) return "Windows error " + std::to_string(code);
    return win::narrow(w);
}

bool fail(std::string* why, DWORD code = GetLastError()) {
    if (why) *why = error_text(code);
    return false;
}

HANDLE as_handle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

std::intptr_t open_file(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                        std::string* why, DWORD* error = nullptr) {
    // Not inherited: a child process never holds our files open.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    HANDLE h = CreateFileW(win::wide(path).c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, disposition,
                           FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (error) *error = code;
        fail(why, code);
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(h);
}

}  // namespace

File::~File() {
    if (handle_ != NONE) CloseHandle(as_handle(handle_));
}

File::File(File&& other) noexcept : handle_(other.handle_) {
    other.handle_ = NONE;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ != NONE) CloseHandle(as_handle(handle_));
        handle_ = other.handle_;
        other.handle_ = NONE;
    }
    return *this;
}

File File::create_new(const std::string& path, std::string* why) {
    return File(open_file(path, GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, why));
}

File File::create_truncated(const std::string& path, unsigned, std::string* why) {
    return File(open_file(path, GENERIC_WRITE, CREATE_ALWAYS, 0, why));
}

File File::open_read(const std::string& path, std::string* why, bool* missing) {
    DWORD code = 0;
    File f(open_file(path, GENERIC_READ, OPEN_EXISTING, 0, why, &code));
    if (missing)
        *missing = !f.is_open() && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND);
    return f;
}

bool File::write_all(const char* data, std::size_t len, std::string* why) {
    while (len > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(len, 1u << 30));
        DWORD wrote = 0;
        if (!WriteFile(as_handle(handle_), data, chunk, &wrote, nullptr) || wrote == 0)
            return fail(why);
        data += wrote;
        len -= wrote;
    }
    return true;
}

long long File::read_at(long long offset, char* out, std::size_t n, std::string* why) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (ReadFile(as_handle(handle_), out, want, &got, &at)) return got;
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    fail(why);
    return -1;
}

bool File::sync(std::string* why) {
    return FlushFileBuffers(as_handle(handle_)) || fail(why);
}

void File::set_mode(unsigned) {}

bool File::close(std::string* why) {
    HANDLE h = as_handle(handle_);
    handle_ = NONE;
    return CloseHandle(h) || fail(why);
}

std::string make_private_dir(const std::string& parent, const std::string& prefix,
                             std::string* why) {
    static const char ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    DWORD code = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < 100 && code == ERROR_ALREADY_EXISTS; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) name += ALPHABET[random_uniform(sizeof ALPHABET - 1)];
        std::string path = parent;
        if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
        path += name;
        if (CreateDirectoryW(win::wide(path).c_str(), nullptr)) return path;
        code = GetLastError();
    }
    fail(why, code);
    return {};
}

bool make_dir(const std::string& path, unsigned, bool may_exist, std::string* why) {
    if (CreateDirectoryW(win::wide(path).c_str(), nullptr)) return true;
    const DWORD code = GetLastError();
    if (may_exist && code == ERROR_ALREADY_EXISTS) {
        const DWORD attr = GetFileAttributesW(win::wide(path).c_str());
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return true;
    }
    return fail(why, code);
}

void set_path_mode(const std::string&, unsigned) {}

Move move_no_replace(const std::string& from, const std::string& to, std::string* why) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails rather than replace anything at to.
    if (MoveFileExW(win::wide(from).c_str(), win::wide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return Move::Done;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return Move::Taken;
    fail(why, code);
    return Move::Failed;
}

bool replace_file(const std::string& path, const std::function<bool(const Put& put)>& write,
                  std::string* why) {
    std::string tmp;
    File file;
    for (int attempt = 0; attempt < 100 && !file.is_open(); ++attempt) {
        tmp = path + "." + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(random_uniform(1u << 30));
        file = File::create_new(tmp, why);
        if (!file.is_open() && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (!file.is_open()) return false;
    bool written;
    try {
        written = write([&](std::string_view piece) {
            return file.write_all(piece.data(), piece.size(), why);
        });
    } catch (...) {
        file = File();
        DeleteFileW(win::wide(tmp).c_str());
        throw;
    }
    const bool ok = written && file.sync(why) && file.close(why) &&
                    (MoveFileExW(win::wide(tmp).c_str(), win::wide(path).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
                     fail(why));
    if (!ok) {
        file = File();
        DeleteFileW(win::wide(tmp).c_str());
    }
    return ok;
}

std::string temp_dir() {
    wchar_t buf[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
    std::wstring w(buf, n > 0 && n <= MAX_PATH + 1 ? n : 0);
    while (!w.empty() && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
    return win::narrow(w);
}

}  // namespace platform
