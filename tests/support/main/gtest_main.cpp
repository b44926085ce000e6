// Test entry point: isolates the process from the real desktop before anything runs, and
// leaves nothing behind in the system's temporary folder.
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
    int result = 0;
    {
#ifdef QUILLVANE_GUI_TESTS
        QApplication app(argc, argv);
#else
        QCoreApplication app(argc, argv);
#endif
        result = RUN_ALL_TESTS();
    }
#ifdef _WIN32
    // Under Wine a worker still blocked in a call can hold the process open at exit for good
    // (on Linux it ends with it): the verdict is in, so the stand-ins are told to end (before
    // the root goes: they hold files in it) and the process ends here.
    testenv::end_stand_ins();
#endif
    testenv::remove_root();
#ifdef _WIN32
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
#endif
    return result;
}
