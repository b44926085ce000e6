#pragma once
// Screenshot scenes register themselves, each from a .cpp of its own:
//   static shots::Scene s("buttons", [] { return build_gallery(); });
// The factory runs once per theme after the theme is switched and the application style sheet
// installed, so widgets take the palette of that theme. The tool shows the widget, grabs it
// and deletes it. A translucent top-level (a dialog) is composed over a neutral backdrop.
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace shots {

using Factory = std::function<QWidget*()>;

struct Entry {
    QString name;
    Factory make;
};

struct Scene {
    Scene(const char* name, Factory make);
};

// Every registered scene, sorted by name.
std::vector<Entry> scenes();

}  // namespace shots
