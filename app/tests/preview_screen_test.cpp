// The pictures on a real X server (Xvfb): each stand-in player paints its
// window, which must show up inside its dock. Saves screenshots of four and
// of eight pictures.
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "preview_rig.h"
#include "xnomvex.h"

namespace {

// Fill colour of the stand-in player per capture node modulo 8.
const QRgb kNodeColour[8] = {0xc03030, 0x30a030, 0x3050c0, 0xc0a020,
                             0xa030a0, 0x20a0a0, 0xe07020, 0x707070};

int paintedPlayers() {
    QFile log(qEnvironmentVariable("BOARDSIM_LOG"));
    if (!log.open(QIODevice::ReadOnly)) return 0;
    return int(log.readAll().count("\nplayer painted "));
}

}  // namespace

class PreviewScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void picturesOnScreen_data();
    void picturesOnScreen();

private:
    PreviewRig rig;
};

void PreviewScreenTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QFAIL("needs the xcb platform on an X server");
}

void PreviewScreenTest::picturesOnScreen_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("cameras");
    QTest::addColumn<QList<int>>("nodes");  // per dock
    QTest::addColumn<QString>("shot");

    QTest::newRow("four") << "drissa"
                          << "1:0 2:0 3:1 4:1" << QList<int>{0, 1, 2, 3} << "preview-four.png";
    QTest::newRow("eight") << "torvic"
                           << "1:0 2:0 3:0 4:0 5:0 6:0 7:0 8:0"
                           << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << "preview-eight.png";
}

void PreviewScreenTest::picturesOnScreen() {
    QFETCH(QString, board);
    QFETCH(QString, cameras);
    QFETCH(QList<int>, nodes);
    QFETCH(QString, shot);

    PreviewRig::resetBoard(board);
    auto window = rig.openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    rig.applyCameras(cameras);
    QTRY_COMPARE_WITH_TIMEOUT(paintedPlayers(), int(nodes.size()), 15000);
    // Let the window settle so that any repaint of Qt's would show.
    QTest::qWait(500);

    const QImage screen = window->screen()->grabWindow(0).toImage();
    const QString dir = qEnvironmentVariable("PREVIEW_SHOTS", QStringLiteral("."));
    QVERIFY(screen.save(dir + QLatin1Char('/') + shot));

    for (int i = 0; i < nodes.size(); ++i) {
        QWidget* frame = PreviewRig::dock(*window, i)->widget();
        const QRect area(frame->mapToGlobal(QPoint(0, 0)), frame->size());
        // Corners of the picture, clear of the label in its middle.
        for (const QPoint& p : {area.topLeft() + QPoint(6, 6), area.bottomRight() - QPoint(6, 6)}) {
            const QRgb seen = screen.pixel(p) & 0xffffff;
            QVERIFY2(seen == kNodeColour[nodes[i] % 8],
                     qPrintable(QStringLiteral("dock %1 at %2,%3: #%4")
                                    .arg(i)
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(seen, 6, 16, QLatin1Char('0'))));
        }
    }
    window->close();
    QCOMPARE(PreviewRig::runningPlayers(), 0);
}

QTEST_MAIN(PreviewScreenTest)
#include "preview_screen_test.moc"
