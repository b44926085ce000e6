// What a client ended midway leaves in the update folder goes at the next start; the clients
// moved into place and anything else stay.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/update/package.h"
#include "app/update/update.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;

TEST(UpdateLeftovers, OnlyTheUnfinishedPrivateFoldersGo) {
    testenv::reset_state();
    const fs::path dir = update::update_dir();
    std::error_code ec;
    fs::remove_all(dir, ec);
    EXPECT_EQ(update::sweep_leftovers(), 0) << "no update folder yet";

    for (const char* name : {".download-a1B2c3", ".unpack-Zz9y8X"}) {
        fs::create_directories(dir / name / "Quillvane" / "assets");
        testenv::write_file((dir / name / "Quillvane" / "assets" / "big").string(), "x");
    }
    const std::string kept[] = {"Quillvane", "Quillvane-2", ".unpack-note.txt", "other"};
    fs::create_directories(dir / "Quillvane");
    fs::create_directories(dir / "Quillvane-2");
    testenv::write_file((dir / ".unpack-note.txt").string(), "a file, not our folder");
    testenv::write_file((dir / "other").string(), "");
    // A link of that name is none of ours: neither it nor what it points at is touched.
    const std::string outside = testenv::make_dir("outside");
    testenv::write_file(outside + "/precious", "keep");
#ifndef _WIN32
    fs::create_directory_symlink(outside, dir / ".unpack-link");
#endif

    EXPECT_EQ(update::sweep_leftovers(), 2);
    EXPECT_FALSE(fs::exists(dir / ".download-a1B2c3"));
    EXPECT_FALSE(fs::exists(dir / ".unpack-Zz9y8X"));
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(testenv::read_file(outside + "/precious"), "keep");
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(dir / ".unpack-link"));
#endif
    EXPECT_EQ(update::sweep_leftovers(), 0);
}
