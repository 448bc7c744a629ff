// Demo driver: opens the xNomvex window on the simulated board, applies a
// camera selection (or presses START with the dialog's initial list), saves
// a screenshot once every stand-in player has painted, prints the players'
// argument lists and keeps the pictures running for a while.
//   preview_demo <board> <cameras|-> <seconds> <screenshot.png>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "preview_rig.h"
#include "xnomvex.h"

namespace {

int paintedPlayers() {
    QFile log(qEnvironmentVariable("BOARDSIM_LOG"));
    if (!log.open(QIODevice::ReadOnly)) return 0;
    return int(log.readAll().count("\nplayer painted "));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: preview_demo <board> <cameras|-> <seconds> <screenshot.png>\n");
        return 2;
    }
    const QString cameras = QString::fromLocal8Bit(argv[2]);
    const int seconds = QString::fromLocal8Bit(argv[3]).toInt();
    const QString shot = QString::fromLocal8Bit(argv[4]);

    PreviewRig rig;
    PreviewRig::resetBoard(QString::fromLocal8Bit(argv[1]));
    auto window = rig.openWindow();
    if (cameras == QLatin1String("-"))
        window->findChild<QPushButton*>("startButton")->click();
    else
        rig.applyCameras(cameras);

    // Every started player paints once; wait until the count stops growing.
    QElapsedTimer clock;
    clock.start();
    int painted = -1;
    while (clock.elapsed() < 10000) {
        QTest::qWait(500);
        const int now = paintedPlayers();
        if (now > 0 && now == painted && now == PreviewRig::playerLines().size()) break;
        painted = now;
    }
    for (const QString& line : PreviewRig::playerLines()) std::printf("%s\n", qPrintable(line));
    std::printf("%d picture(s) painted\n", paintedPlayers());
    if (window->screen()->grabWindow(0).save(shot))
        std::printf("screenshot: %s\n", qPrintable(shot));
    std::fflush(stdout);

    QTimer::singleShot(seconds * 1000, window.get(), &QWidget::close);
    QApplication::setQuitOnLastWindowClosed(true);
    const int status = app.exec();
    std::printf("window closed, %d player(s) left running\n", PreviewRig::runningPlayers());
    return status;
}
