#pragma once
// Writes an update package: a folder as the zip's one client folder, with the signed manifest.
#include <string>

#include "app/update/manifest.h"

namespace sign_tool {

// Packs every regular file below folder (links, other file types and names starting with a
// dot are refused: the client would refuse them too) with manifest.json for version and
// platform_name and its signature under secret_key (64 raw bytes) into out_zip. A manifest.json
// or manifest.json.sig already at the folder's top is replaced. Throws std::runtime_error.
update::Manifest write_package(const std::string& secret_key, const std::string& folder,
                               const std::string& version, const std::string& platform_name,
                               const std::string& out_zip);

}  // namespace sign_tool
