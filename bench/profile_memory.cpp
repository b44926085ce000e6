// bench_profile_memory [N]: the memory each step of a subscription of N nodes (default 50000)
// takes on top of what the process held before it: reading the YAML document, the node list
// the nodes page gets without a core, the node records as JSON (the command line's form), the
// profile built from it and the profile written to a file. The subscription has the shape of
// the panel stand-in's: the nodes, a select group and a url-test group of all of them, rules.
// Peak resident size per step (the high-water mark started again before each step).
#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/core/subscription.h"
#include "app/core/yaml_doc.h"

namespace {

long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string make_subscription(int n) {
    static const char* regions[] = {"🇭🇰 香港", "🇯🇵 日本", "🇺🇸 美国", "台湾",
                                    "新加坡",  "韩国",    "🇬🇧 英国", "德国 Frankfurt"};
    std::string names, out =
                           "mixed-port: 7890\nallow-lan: true\nmode: rule\nlog-level: info\n"
                           "dns:\n  enable: true\n  enhanced-mode: fake-ip\n  nameserver:\n"
                           "    - \"223.5.5.5\"\nproxies:\n";
    for (int i = 0; i < n; ++i) {
        const std::string name = std::string(regions[i % 8]) + " " + std::to_string(i + 1) +
                                 (i % 3 == 0 ? " | IEPL 专线 x1.5" : "");
        out += "  - name: " + quoted(name) +
               "\n    type: ss\n    server: \"127.0.0.1\"\n    port: " +
               std::to_string(10000 + i % 4) + "\n    cipher: aes-128-gcm\n    password: p" +
               std::to_string(i) + "\n";
        names += "      - " + quoted(name) + "\n";
    }
    out +=
        "proxy-groups:\n  - name: \"🚀 节点选择\"\n    type: select\n    proxies:\n"
        "      - 自动选择\n" +
        names + "      - DIRECT\n  - name: 自动选择\n    type: url-test\n    proxies:\n" + names +
        "    url: \"http://127.0.0.1:9/generate_204\"\n    interval: 300\n"
        "rules:\n  - \"GEOIP,CN,DIRECT\"\n  - \"MATCH,🚀 节点选择\"\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    char tmpl[] = "/tmp/quillvane-profile-memory-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::filesystem::path dir = tmpl;
    const std::string text = make_subscription(n);
    std::printf("subscription: %d nodes, %.1f MB of text\n", n, text.size() / 1048576.0);

    bool ok = true;
    auto step = [&](const char* what, const std::function<std::string()>& run) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kb("VmRSS");
        std::string note;
        try {
            note = run();
        } catch (const std::exception& e) {
            note = std::string("FAILED: ") + e.what();
            ok = false;
        }
        std::printf("  %-36s %6.1f MB  %s\n", what, (status_kb("VmHWM") - before) / 1024.0,
                    note.c_str());
    };
    step("YAML document read", [&] {
        const yaml::Doc doc = yaml::Doc::parse(text);
        return std::to_string(doc.size()) + " document nodes";
    });
    step("node list (no core)",
         [&] { return std::to_string(subscription::node_list(text).size()) + " nodes"; });
    step("node records as JSON", [&] {
        return std::to_string(subscription::nodes_from_subscription(text).size()) + " records";
    });
    step("profile built", [&] {
        const auto profile = subscription::build_profile_from_subscription(text, "bench-secret");
        return std::to_string(profile.keys().size()) + " top-level keys";
    });
    const auto profile = subscription::build_profile_from_subscription(text, "bench-secret");
    step("profile written (document held)", [&] {
        const std::string path = (dir / "profile.yaml").string();
        subscription::write_profile(profile, path);
        return std::to_string(std::filesystem::file_size(path) / 1024) + " KiB written";
    });
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}
