// The main window on a real X server (Xvfb) for each board family: shown,
// painted with the shared group-box look, and saved as a screenshot.
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "main_support.h"
#include "xnomvex.h"

using maintest::MessageBoxHand;
using maintest::SimBoard;

// Pixels are read back from the screen and not rendered from the widgets, so these tests need a
// display on which the windows are not covered.
class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void window_data();
    void window();
    void dialogs_data();
    void dialogs();
};

// The board name is also the row name and later part of the file name, so the rows do not
// overwrite one another's screenshots.
void ScreenshotTest::window_data() {
    QTest::addColumn<QString>("board");
    for (const char* board : {"drissa", "wumbel", "torvicplus", "torvic", "quelbarplus", "none"})
        QTest::newRow(board) << QString(board);
}

void ScreenshotTest::window() {
    QFETCH(QString, board);
    SimBoard sim(board);
    // Must exist before the main window, so that a message box raised during start-up is answered
    // and does not block the test or cover the picture.
    MessageBoxHand hand;
    xNomvex w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(300);  // let the first paint reach the server

    // What the X server shows where the window stands.
    QScreen* screen = w.screen();
    // Window 0 is the whole screen, from which the window's rectangle is cut. x() and y() include
    // a window frame while width() and height() do not, so the cut fits where no window manager
    // adds a frame.
    const QImage shot = screen->grabWindow(0, w.x(), w.y(), w.width(), w.height()).toImage();
    QCOMPARE(shot.size(), QSize(891, 642));

    const QString dir = qEnvironmentVariable("MAIN_SCREENSHOT_DIR", QDir::tempPath());
    // The directory from the environment may not exist yet, and save() does not create it.
    QDir().mkpath(dir);
    const QString path = dir + "/xnomvex-" + board + ".png";
    QVERIFY(shot.save(path));
    qInfo("screenshot: %s", qPrintable(path));

    // Each group box is filled with the vertical gradient: grey at the top,
    // white at the bottom, darker than the window around it at the top.
    for (QGroupBox* box : w.findChildren<QGroupBox*>()) {
        // The screenshot starts at the window's corner, so points inside a box are first mapped to
        // the window. Both samples lie 6 pixels inside the right edge, one 14 pixels below the top
        // and one 5 above the bottom.
        const QPoint top = box->mapTo(&w, QPoint(box->width() - 6, 14));
        const QPoint bottom = box->mapTo(&w, QPoint(box->width() - 6, box->height() - 5));
        const int topGrey = qGray(shot.pixel(top));
        const int bottomGrey = qGray(shot.pixel(bottom));
        // Top grey must lie between 216 and 240 and bottom grey at 244 or more. A pair such as 224
        // and 250 passes; a box filled evenly with 242 fails at both ends.
        QVERIFY2(topGrey >= 0xD8 && topGrey <= 0xF0 && bottomGrey >= 0xF4 && topGrey < bottomGrey,
                 qPrintable(QStringLiteral("%1: top %2 bottom %3")
                                .arg(box->objectName())
                                .arg(topGrey)
                                .arg(bottomGrey)));
    }
}

void ScreenshotTest::dialogs_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("button");
    // Holds the class name as Qt's meta-object reports it, which is what ownedDialog() compares.
    QTest::addColumn<QString>("dialogClass");
    QTest::addColumn<QSize>("size");
    QTest::newRow("camera setup, drissa") << "drissa"
                                          << "cameraSetupButton"
                                          << "CameraDlg" << QSize(391, 434);
    QTest::newRow("camera setup, wumbel") << "wumbel"
                                          << "cameraSetupButton"
                                          << "CameraDlg" << QSize(391, 434);
    QTest::newRow("camera setup, torvic") << "torvic"
                                          << "cameraSetupButton"
                                          << "CameraDlg" << QSize(391, 434);
    QTest::newRow("colour control, torvic") << "torvic"
                                            << "colorControlButton"
                                            << "ColorControlDlg" << QSize(401, 305);
}

void ScreenshotTest::dialogs() {
    QFETCH(QString, board);
    QFETCH(QString, button);
    QFETCH(QString, dialogClass);
    QFETCH(QSize, size);
    SimBoard sim(board);
    MessageBoxHand hand;
    xNomvex w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The click has to return while the dialog stays open. The hand answers message boxes and
    // nothing else, so a dialog that ran its own event loop here would hang the test.
    QTest::mouseClick(w.findChild<QWidget*>(button), Qt::LeftButton);
    QWidget* dialog = maintest::ownedDialog(w, dialogClass);
    // The null test comes first, so a dialog that was not found fails the check instead of
    // crashing it.
    QVERIFY(dialog && dialog->isVisible() && dialog->isWindow());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::qWait(300);
    const QImage shot =
        dialog->screen()
            ->grabWindow(0, dialog->x(), dialog->y(), dialog->width(), dialog->height())
            .toImage();
    QCOMPARE(shot.size(), size);
    // The directory is not created here. window() is declared earlier, so it runs first and
    // creates it; when this test is run alone, the directory must already exist.
    const QString dir = qEnvironmentVariable("MAIN_SCREENSHOT_DIR", QDir::tempPath());
    const QString path = dir + "/" + dialogClass + "-" + board + ".png";
    QVERIFY(shot.save(path));
    dialog->close();
}

QTEST_MAIN(ScreenshotTest)
#include "main_screenshot_test.moc"
