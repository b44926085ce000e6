// update check: runs the client's own checks and unpacking on a package file, with the
// configured release key and this build's version, into a temporary folder that is removed
// again. Exit status 0 only when the client would install the package.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/base/config.h"
#include "app/base/utils.h"
#include "app/platform/files.h"
#include "app/platform/package_platform.h"
#include "app/update/package.h"
#include "tools/cli/command.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: quillvane-cli update check FILE.zip [--offered VERSION]\n");
    return 2;
}

// A private folder in the system's temporary folder, removed with all it holds.
struct TempDir {
    std::string path;
    TempDir() {
        path = platform::make_private_dir(platform::temp_dir(), "quillvane-check-", nullptr);
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

int check(const std::string& zip, const std::string& offered) {
    TempDir tmp;
    if (tmp.path.empty()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    // Without --offered the package is taken as the offer of its own version.
    try {
        const update::Unpacked done =
            update::check_and_unpack(zip, update::client_expectation(offered), tmp.path);
        std::uint64_t total = 0;
        for (const auto& f : done.manifest.files) total += f.size;
        std::printf("可以安装：v%s（%s），%zu 个文件，共 %s；客户端程序 %s\n",
                    done.manifest.version.c_str(), done.manifest.platform.c_str(),
                    done.manifest.files.size(),
                    utils::human_bytes(static_cast<long long>(total)).c_str(),
                    std::filesystem::relative(done.exe, done.folder).generic_u8string().c_str());
        return 0;
    } catch (const std::exception& ex) {
        std::printf("拒绝安装：%s\n", ex.what());
        return 1;
    }
}

int update_command(const std::vector<std::string>& args) {
    if (args.empty() || args[0] != "check") return usage();
    std::string file, offered;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--offered" && i + 1 < args.size())
            offered = args[++i];
        else if (args[i] == "--help" || args[i] == "-h")
            return usage();
        else if (file.empty())
            file = args[i];
        else
            return usage();
    }
    if (file.empty()) return usage();
    std::fprintf(stderr, "release key %s, running v%s, this system %s\n",
                 config::UPDATE_PUBLIC_KEY().c_str(), config::APP_VERSION.c_str(),
                 platform::package_platform());
    return check(file, offered);
}

}  // namespace

static cli::Registrar reg("update",
                          "update check FILE.zip [--offered VERSION] (the client's checks of an "
                          "update package; 0 when it would install)",
                          update_command);
