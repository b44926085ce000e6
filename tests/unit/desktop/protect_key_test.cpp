// The sealing key's folder belongs to the user alone, whoever made it first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/platform/protect.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;

namespace {

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat fails,
// the test is marked failed and the zeroed struct gives mode 0.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// XDG_CONFIG_HOME pointed at a fresh folder for one case, and back afterwards.
class ConfigHome {
  public:
    // The variable must be set already, as a std::string cannot be built from the null that getenv
    // gives for a missing one.
    explicit ConfigHome(const std::string& dir) : saved_(std::getenv("XDG_CONFIG_HOME")) {
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~ConfigHome() { ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1); }

  private:
    std::string saved_;
};

}  // namespace

TEST(ProtectKey, FolderIsPrivateWhetherNewOrLeftOpenByAnEarlierRun) {
    struct Case {
        const char* label;
        int existing_mode;  // -1: no folder yet
        bool with_key;      // the earlier run left its key too
    } cases[] = {
        {"first use", -1, false},
        {"folder 0755 without a key", 0755, false},
        {"folder 0755 with its key", 0755, true},
        {"folder 0777 with its key", 0777, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string home = testenv::make_dir(std::string("xdg-") + c.label);
        ConfigHome config(home);
        const std::string dir = home + "/Quillvane";
        std::string sealed_before;
        if (c.existing_mode >= 0) {
            // Sealing first makes the folder and its key, so create_directories then finds it
            // there and the chmod opens it up as an earlier run might have left it.
            if (c.with_key) sealed_before = platform::protect("token");
            fs::create_directories(dir);
            // A chmod, because the umask limits the mode of a newly created folder: 0777 could
            // come out as 0755.
            ASSERT_EQ(::chmod(dir.c_str(), static_cast<mode_t>(c.existing_mode)), 0);
        }
        // This call has to create or tighten the folder, whichever the case needs.
        const std::string sealed = platform::protect("token");
        EXPECT_EQ(mode_of(dir), 0700u);
        EXPECT_EQ(mode_of(dir + "/protect.key"), 0600u);
        std::string plain;
        ASSERT_TRUE(platform::unprotect(sealed, plain));
        EXPECT_EQ(plain, "token");
        // Tightening keeps the key: what was sealed before still opens.
        if (!sealed_before.empty()) {
            // Had the key been replaced along with the mode, this older text could no longer be
            // opened.
            ASSERT_TRUE(platform::unprotect(sealed_before, plain));
            EXPECT_EQ(plain, "token");
        }
    }
}

TEST(ProtectKey, ReadingAnExistingKeyTightensItsFolderToo) {
    const std::string home = testenv::make_dir("xdg-read-only-use");
    ConfigHome config(home);
    const std::string sealed = platform::protect("secret");
    // Opened up after the key exists, so the 0700 found at the end is the work of unprotect.
    ASSERT_EQ(::chmod((home + "/Quillvane").c_str(), 0755), 0);
    std::string plain;
    ASSERT_TRUE(platform::unprotect(sealed, plain));
    EXPECT_EQ(plain, "secret");
    EXPECT_EQ(mode_of(home + "/Quillvane"), 0700u);
}
