// Renders the application badge (app/ui/style/logo.cpp) to PNG, offscreen, at build time:
//   app_icon SIZE OUT.png      one picture (the icon theme's 256 px icon)
//   app_icon --assets DIR      DIR/logo.png and DIR/icons/quillvane-<size>.png for every size
// packaging/quillvane.svg is the same drawing as vectors.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstring>

#include "app/ui/style/logo.h"

namespace {

bool write_assets(const QString& dir) {
    const QDir out(dir);
    if (!out.mkpath(QStringLiteral("icons"))) return false;
    if (!logo::badge_image(256).save(out.filePath(QStringLiteral("logo.png")), "PNG")) return false;
    for (int size : logo::icon_sizes()) {
        const QString name = QStringLiteral("icons/quillvane-%1.png").arg(size);
        if (!logo::badge_image(size).save(out.filePath(name), "PNG")) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: app_icon SIZE OUT.png | app_icon --assets DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (std::strcmp(argv[1], "--assets") == 0)
        return write_assets(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    const int size = QString::fromUtf8(argv[1]).toInt();
    if (size < 16) return 2;
    return logo::badge_image(size).save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
