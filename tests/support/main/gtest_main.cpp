// Test entry point: isolates the process from the real desktop before anything runs.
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
#ifdef QUILLVANE_GUI_TESTS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
