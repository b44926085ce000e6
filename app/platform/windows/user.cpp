// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include "app/platform/user.h"

#include <vector>

#include "app/platform/windows/win_text.h"

namespace platform {

std::string user_key() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return "user";
    win::Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<char> buf(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buf.data(), size, &size))
        return "user";
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &sid))
        return "user";
    const std::string key = win::narrow(sid);
    LocalFree(sid);
    return key;
}

}  // namespace platform
