// Test entry point: isolates the process from the real desktop before anything runs.
#include <gtest/gtest.h>

#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#endif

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
    const int rc = RUN_ALL_TESTS();
#ifdef _WIN32
    // Under Wine a worker still blocked in a call can hold the process open at exit for good
    // (on Linux it ends with it): the verdict is in, so the stand-ins are told to end and the
    // process ends here.
    testenv::end_stand_ins();
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(rc));
#endif
    return rc;
}
