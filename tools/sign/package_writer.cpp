/*
 * Turns a folder into a signed zip package. The folder is walked first, giving each file's path,
 * size, mode and SHA-256; that list becomes the manifest text, which is parsed back and signed,
 * and only then is the zip opened. The archive gets the listed files, then the manifest and its
 * signature, all under the folder's own name. File contents are read once for hashing and again
 * when the zip is closed, so the folder must not change in between. Failures are thrown as
 * exceptions.
 */
#include "tools/sign/package_writer.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace sign_tool {
namespace {

std::string file_sha256(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error(p.string() + ": cannot read");
    update::Sha256 hash;
    std::vector<char> buf(1 << 16);
    // The final read usually comes up short and sets the fail state, yet its bytes still count,
    // hence gcount(). A 70000-byte file is hashed as 65536 and then 4464 bytes; an empty file adds
    // nothing.
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (in.gcount() > 0) hash.add(buf.data(), static_cast<size_t>(in.gcount()));
    }
    return hash.hex();
}

void collect(const fs::path& root, std::vector<update::ManifestFile>& files) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path rel = fs::relative(it->path(), root);
        const std::string name = rel.generic_string();
        // symlink_status() describes the link itself. With status() a link to a file would pass as
        // a regular file and escape the refusal below.
        const auto st = it->symlink_status();
        // Folders get no manifest entry of their own, so an empty one leaves no trace in the
        // package, though its name is still checked.
        if (fs::is_directory(st)) {
            if (!update::is_clean_package_path(name))
                throw std::runtime_error(name + ": the client refuses this name");
            continue;
        }
        // The name is relative to the root, so this skips only the top-level pair;
        // sub/manifest.json is packaged like any other file.
        if (name == update::MANIFEST_NAME || name == update::MANIFEST_SIG_NAME) continue;
        if (fs::is_symlink(st)) throw std::runtime_error(name + ": links are not packaged");
        if (!fs::is_regular_file(st)) throw std::runtime_error(name + ": not a regular file");
        if (!update::is_clean_package_path(name))
            throw std::runtime_error(name + ": the client refuses this name");
        std::error_code size_ec, mode_ec;
        const std::uintmax_t size = fs::file_size(it->path(), size_ec);
        const fs::file_status status = fs::status(it->path(), mode_ec);
        if (size_ec || mode_ec) throw std::runtime_error(name + ": cannot stat");
        update::ManifestFile f;
        f.path = name;
        f.size = static_cast<std::uint64_t>(size);
        // Keeps only the permission bits: 04755 is recorded as 0755.
        f.mode = static_cast<unsigned>(status.permissions()) & 0777;
        f.sha256 = file_sha256(it->path());
        files.push_back(std::move(f));
    }
    // Directory iteration order is unspecified; sorting gives the same tree the same manifest
    // order.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
}

struct ZipWriter {
    zip_t* z = nullptr;
    // Runs with a handle only when an exception left the archive unfinished, and drops the pending
    // changes without writing them.
    ~ZipWriter() {
        if (z) zip_discard(z);
    }
    void add(const std::string& name, zip_source_t* src, unsigned mode) {
        // The source is created in the caller's argument list with this same archive, so the
        // reason for a null one is found in z.
        if (!src) throw std::runtime_error(std::string("zip: ") + zip_strerror(z));
        const zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // libzip takes over the source only when the add succeeds; after a failure it must be
            // freed here.
            zip_source_free(src);
            throw std::runtime_error(name + ": " + zip_strerror(z));
        }
        const auto i = static_cast<zip_uint64_t>(idx);
        // Unix zips keep the file type and mode in the upper 16 bits. Mode 0644 with the
        // regular-file bit is 0100644, or 0x81A4, stored as 0x81A40000.
        zip_file_set_external_attributes(z, i, 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(0100000 | mode) << 16);
        zip_set_file_compression(z, i, ZIP_CM_DEFLATE, 0);
    }
};

}  // namespace

update::Manifest write_package(const std::string& secret_key, const std::string& folder,
                               const std::string& version, const std::string& platform_name,
                               const std::string& out_zip) {
    fs::path root = fs::absolute(folder).lexically_normal();
    // A trailing slash leaves the last component empty: /r/app/ becomes /r/app, so top is app.
    if (root.filename().empty()) root = root.parent_path();
    if (!fs::is_directory(root)) throw std::runtime_error(folder + ": not a folder");
    const std::string top = root.filename().string();
    if (!update::is_clean_package_path(top))
        throw std::runtime_error(top + ": the client refuses this folder name");
    if (version.empty()) throw std::runtime_error("the version must not be empty");
    const fs::path out = fs::absolute(out_zip).lexically_normal();
    if (out.string().rfind(root.string() + "/", 0) == 0)
        throw std::runtime_error(out_zip + ": must not be inside the packaged folder");

    update::Manifest m;
    m.version = version;
    m.platform = platform_name;
    collect(root, m.files);
    // This exact string is both signed and stored; writing the manifest a second time for the zip
    // could break the signature.
    const std::string manifest = update::write_manifest(m);
    // Checked as the client will read it.
    update::parse_manifest(manifest);
    const std::string sig = update::sign_manifest(manifest, secret_key) + "\n";

    ZipWriter w;
    int err = 0;
    w.z = zip_open(out_zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!w.z) throw std::runtime_error(out_zip + ": cannot create");
    for (const auto& f : m.files)
        w.add(top + "/" + f.path, zip_source_file(w.z, (root / f.path).string().c_str(), 0, -1),
              f.mode);
    // The buffers outlive zip_close below.
    w.add(top + "/" + update::MANIFEST_NAME,
          zip_source_buffer(w.z, manifest.data(), manifest.size(), 0), 0644);
    w.add(top + "/" + update::MANIFEST_SIG_NAME, zip_source_buffer(w.z, sig.data(), sig.size(), 0),
          0644);
    if (zip_close(w.z) != 0) throw std::runtime_error(out_zip + ": " + zip_strerror(w.z));
    // A successful zip_close() has freed the handle, so the destructor must not discard it. After
    // a failed close it is still valid, which the error text and the discard both need.
    w.z = nullptr;
    return m;
}

}  // namespace sign_tool
