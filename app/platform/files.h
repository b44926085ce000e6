#pragma once
// Files and folders of this user alone: the profile, the core's log, downloads, unpacked updates
// and the signing key. A new file is never an existing one nor reached through a link; a private
// folder is made for the user alone and a move never replaces what is at its target. Failures
// return false (or an empty path) with the reason in *why. No Qt here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Hands one piece of a file's bytes on; false once writing has failed.
using Put = std::function<bool(std::string_view piece)>;

// An open file (a descriptor on Linux, a handle on Windows), closed by its destructor.
class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // A new file for writing, readable by the user alone; fails when anything, a link
    // included, is at path.
    static File create_new(const std::string& path, std::string* why);
    // path created or emptied for writing, with mode's permission bits when it is created; not
    // inherited by child processes.
    static File create_truncated(const std::string& path, unsigned mode, std::string* why);
    // path for reading; *missing tells a path that names nothing from other failures.
    static File open_read(const std::string& path, std::string* why, bool* missing = nullptr);

    bool is_open() const { return handle_ != NONE; }
    // All of data, or false.
    bool write_all(const char* data, std::size_t len, std::string* why);
    // Up to n bytes at offset: the count (0 at the end), -1 on failure.
    long long read_at(long long offset, char* out, std::size_t n, std::string* why) const;
    // The bytes on the disk before the call returns.
    bool sync(std::string* why);
    // The permission bits on Linux; on Windows the file keeps the rights of its folder.
    void set_mode(unsigned mode);
    bool close(std::string* why);

  private:
    friend bool replace_file(const std::string&, const std::function<bool(const Put&)>&,
                             std::string*);
    static constexpr std::intptr_t NONE = -1;
    explicit File(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = NONE;
};

// A fresh folder parent/<prefix><random>, for the user alone (0700 on Linux, the rights of the
// user's own profile folder on Windows). Empty on failure.
std::string make_private_dir(const std::string& parent, const std::string& prefix,
                             std::string* why);
// One folder; with may_exist an existing folder counts as made.
bool make_dir(const std::string& path, unsigned mode, bool may_exist, std::string* why);
// The permission bits of path on Linux; nothing on Windows.
void set_path_mode(const std::string& path, unsigned mode);

enum class Move { Done, Taken, Failed };
// Renames from to to only while nothing is at to: Taken when something is.
Move move_no_replace(const std::string& from, const std::string& to, std::string* why);

// Writes bytes to path through a private file beside it, flushed to the disk, then renamed
// over path: readers see the old file or the whole new one.
bool replace_file(const std::string& path, std::string_view bytes, std::string* why);
// The same with the bytes made as they are written: write hands every piece to put, and
// returns false (put having failed, or a failure of its own in *why) to leave path as it was.
// An exception of write leaves nothing behind and reaches the caller.
bool replace_file(const std::string& path, const std::function<bool(const Put& put)>& write,
                  std::string* why);

// The system's folder for temporary files (TMPDIR or /tmp on Linux, GetTempPath on Windows),
// without a trailing separator.
std::string temp_dir();

}  // namespace platform
