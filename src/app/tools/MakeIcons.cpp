// Draws the program's icon into an icon theme folder for the installed tree: FOLDER/<size>x<size>/apps/
// kestrelite.png for each size given. Usage: kestrelite_icons FOLDER SIZE...

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QGuiApplication>
#include <QString>

#include "shell/ProgramIcon.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QDir theme(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString folder = QString("%1x%1/apps").arg(size);
        if (size <= 0 || !theme.mkpath(folder) ||
            !kestrelite::ProgramIcon().pixmap(size, size).save(theme.filePath(folder + "/kestrelite.png"))) {
            std::fprintf(stderr, "cannot write the icon of size %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
