// profile FILE [--secret S]: the runtime profile the client would write for a saved subscription.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/core/controller.h"
#include "app/core/subscription.h"
#include "tools/cli/command.h"

namespace {

int profile_command(const std::vector<std::string>& args) {
    std::string file, secret;
    bool have_secret = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--secret" && i + 1 < args.size()) {
            secret = args[++i];
            have_secret = true;
        } else if (file.empty() && args[i].rfind("--", 0) != 0) {
            file = args[i];
        } else {
            file.clear();
            break;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: quillvane-cli profile FILE [--secret S]\n");
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "无法读取文件：%s\n", file.c_str());
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        auto profile = subscription::build_profile_from_subscription(
            text.str(), have_secret ? secret : CoreController::new_secret());
        std::string out = subscription::emit_profile(profile);
        std::fwrite(out.data(), 1, out.size(), stdout);
        // Beside the profile, not in it: the output stays the file the client would write.
        if (!profile.removed().empty())
            std::fprintf(stderr, "%s\n",
                         subscription::removed_keys_note(profile.removed()).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

}  // namespace

static cli::Registrar reg("profile", "profile FILE [--secret S]", profile_command);
