#pragma once
// Light and dark palettes and the application style sheet.
#include <QString>

namespace theme {
void set_dark(bool dark);
bool is_dark();
QString global_qss();
}  // namespace theme
