#include <QApplication>
#include <QDir>
#include <QFile>

#include "xnomvex.h"

namespace {

// The windows load their icon and logo by name from the working directory.
// Started from anywhere else, an installed program works in its data folder
// (the desktop entry starts it there already).
void enterDataFolderWhenAssetsAreMissing() {
    if (QFile::exists("BrantiqVideoSurv.ico")) return;
    const QString data = QCoreApplication::applicationDirPath() + "/" XNOMVEX_DATA_FROM_BIN;
    if (QFile::exists(data + "/BrantiqVideoSurv.ico")) QDir::setCurrent(data);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    enterDataFolderWhenAssetsAreMissing();
    xNomvex window;
    window.show();
    return app.exec();
}
