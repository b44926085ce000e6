// A file replaced from pieces made as they are written: the whole new file or the old one, and
// nothing left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/platform/files.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;

TEST(ReplaceFile, FromPiecesTheWholeFileOrTheOldOne) {
    enum class End { Done, Refused, Thrown };
    struct Case {
        const char* what;
        End end;
        const char* want;  // the file afterwards
    };
    const Case cases[] = {
        {"every piece written", End::Done, "one two three"},
        {"the writer gives up", End::Refused, "old"},
        {"the writer throws", End::Thrown, "old"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = testenv::make_dir("replace_file_" + std::to_string(++n));
        const std::string path = dir + "/profile.yaml";
        testenv::write_file(path, "old");
        std::string why;
        auto write = [&](const platform::Put& put) {
            if (!put("one ") || !put("two ")) return false;
            if (c.end == End::Thrown) throw std::runtime_error("emitter");
            return c.end == End::Done && put("three");
        };
        if (c.end == End::Thrown) {
            EXPECT_THROW(platform::replace_file(path, write, &why), std::runtime_error);
        } else {
            EXPECT_EQ(platform::replace_file(path, write, &why), c.end == End::Done) << why;
        }
        EXPECT_EQ(testenv::read_file(path), c.want);
        std::size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1u) << "a temporary file was left beside it";
        struct stat st {};
        ::stat(path.c_str(), &st);
        if (c.end == End::Done) {
#ifdef _WIN32
            // No mode bits here: the file takes its folder's rights and is never read-only.
            EXPECT_EQ(st.st_mode & 0777, 0666u);
#else
            EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
        }
    }
}
