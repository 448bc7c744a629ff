#include <QApplication>

#include "xnomvex.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    xNomvex window;
    window.show();
    return app.exec();
}
