// Test entry point: isolates the process from the real desktop before anything runs, and
// leaves nothing behind in the system's temporary folder.
#include <gtest/gtest.h>

#ifdef QUILLVANE_GUI_TESTS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include "tests/support/testenv.h"

int main(int argc, char** argv) {
    testenv::isolate();
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
#ifdef QUILLVANE_GUI_TESTS
        QApplication app(argc, argv);
#else
        QCoreApplication app(argc, argv);
#endif
        result = RUN_ALL_TESTS();
    }
    testenv::remove_root();
    return result;
}
