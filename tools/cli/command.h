#pragma once
// quillvane-cli subcommands register themselves; each lives in a cmd_<name>.cpp of its own.
#include <functional>
#include <string>
#include <vector>

namespace cli {

using Handler = std::function<int(const std::vector<std::string>& args)>;

struct Registrar {
    Registrar(const std::string& name, const std::string& usage, Handler handler);
};

}  // namespace cli
