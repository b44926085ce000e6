#pragma once
// The start-up sequence after the QApplication exists: theme, stale proxy cleanup, first window.
class QApplication;

namespace startup {
// Runs steps 3 to 8 and returns; the caller runs the event loop.
void run(QApplication& app);
}  // namespace startup
