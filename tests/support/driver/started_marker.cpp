// The client of the Windows test packages (Quillvane.exe in them): started from an unpacked
// update, it writes "pid=<its id>" to the path that the file marker-path beside it names.
// Plain Win32, linked statically: the package holds no DLLs.
#include <windows.h>

#include <string>

namespace {

std::wstring wide(const std::string& utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

}  // namespace

int main() {
    wchar_t exe[MAX_PATH * 4];
    const DWORD len = GetModuleFileNameW(nullptr, exe, MAX_PATH * 4);
    std::wstring dir(exe, len);
    dir.resize(dir.find_last_of(L"\\/") + 1);

    HANDLE in = CreateFileW((dir + L"marker-path").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return 2;
    char buf[4096];
    DWORD got = 0;
    const BOOL read = ReadFile(in, buf, sizeof buf, &got, nullptr);
    CloseHandle(in);
    if (!read || got == 0) return 2;
    std::string path(buf, got);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();

    HANDLE out = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 3;
    const std::string line = "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
    DWORD put = 0;
    WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
    CloseHandle(out);
    return 0;
}
