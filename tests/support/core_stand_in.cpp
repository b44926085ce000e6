#include "tests/support/core_stand_in.h"

#include <filesystem>

#include "tests/support/testenv.h"

namespace fs = std::filesystem;

namespace testenv {

std::string core_stand_in_path() {
    return bin_dir() + "/core/mihomo";
}

std::string core_runtime_dir() {
    return bin_dir() + "/runtime";
}

void install_core_stand_in(bool geoip) {
    fs::create_directories(bin_dir() + "/core");
    const std::string tmp = core_stand_in_path() + ".tmp";
    fs::copy_file(source_dir() + "/sim/core_sim.py", tmp, fs::copy_options::overwrite_existing);
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::rename(tmp, core_stand_in_path());
    fs::create_directories(core_runtime_dir());
    const std::string db = core_runtime_dir() + "/geoip.metadb";
    std::error_code ec;
    if (geoip)
        write_file(db, "");
    else
        fs::remove(db, ec);
}

}  // namespace testenv
