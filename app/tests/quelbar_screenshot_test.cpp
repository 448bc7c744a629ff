// The seven Quelbar+ dialogs on a real X server (Xvfb), each opened from the
// main window on the simulated board, painted with the shared group-box look
// and saved as a screenshot.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "main_support.h"
#include "xnomvex.h"

using maintest::MessageBoxHand;
using maintest::SimBoard;

// Runs one dialog per data row: start a simulated board, open the main window, pick a mode if the
// row names one, fire the opener, then copy the dialog's rectangle off the X screen. The picture
// comes from the server and not from the widget, so the dialog has to be exposed and painted
// before the grab. The image is saved before the group-box pixels are tested, so a failed shading
// check still leaves a screenshot to look at.
class QuelbarScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void dialogs_data() {
        QTest::addColumn<QString>("modeButton");
        QTest::addColumn<QString>("opener");  // a button of the window, or the menu entry's text
        QTest::addColumn<QString>("dialogClass");
        QTest::addColumn<QSize>("size");
        QTest::newRow("d1") << "d1Button"
                            << "cameraSetupButton"
                            << "quelbarD1SettingDlg" << QSize(546, 387);
        QTest::newRow("tiledcif") << "cifButton"
                                  << "cameraSetupButton"
                                  << "quelbarCIFSettingDlg" << QSize(546, 387);
        QTest::newRow("interleaved") << "interleavedButton"
                                     << "cameraSetupButton"
                                     << "quelbarInterSettingDlg" << QSize(546, 420);
        QTest::newRow("frameinterleave") << "sixteenCifButton"
                                         << "cameraSetupButton"
                                         << "quelbarFrameInterleaveDlg" << QSize(546, 473);
        QTest::newRow("color") << ""
                               << "colorControlButton"
                               << "quelbarColorControlDlg" << QSize(401, 305);
        QTest::newRow("audio") << ""
                               << "audioControlButton"
                               << "quelbarAudioSettingDlg" << QSize(465, 396);
        QTest::newRow("autodetect") << ""
                                    << "Auto detect video lost/standard"
                                    << "quelbarAutoDetectDlg" << QSize(633, 316);
    }
    void dialogs() {
        QFETCH(QString, modeButton);
        QFETCH(QString, opener);
        QFETCH(QString, dialogClass);
        QFETCH(QSize, size);
        // Position n in these lists belongs to decoder n. A 0 under video_lost shows as Lost and a
        // 1 under video_standard as PAL, so decoder 3 reads Lost, decoder 2 PAL and decoder 1
        // NTSC.
        SimBoard sim("quelbarplus", {"video_lost 1 1 0 1 1 1 1 1 1 1 1 1 1 1 1 1",
                                     "video_standard 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1"});
        MessageBoxHand hand;
        xNomvex window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (!modeButton.isEmpty()) window.findChild<QRadioButton*>(modeButton)->click();
        // The opener is first tried as a button's object name. The autodetect row matches no
        // button, so its text is compared with the menu actions instead.
        if (auto* button = window.findChild<QPushButton*>(opener)) {
            button->click();
        } else {
            for (QAction* act : window.findChildren<QAction*>())
                if (act->text() == opener) act->trigger();
        }
        QWidget* dlg = maintest::ownedDialog(window, dialogClass);
        QVERIFY(dlg && dlg->isVisible() && dlg->isWindow());
        if (auto* box = dlg->findChild<QAbstractButton*>("autoDetectBox"))
            box->click();  // a reading on screen
        // The grab copies screen pixels, so the whole dialog must lie on the screen. From here the
        // widest row ends at x = 20 + 633 = 653 and the tallest at y = 20 + 473 = 493.
        dlg->move(20, 20);
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QTest::qWait(300);  // let the paint reach the server

        // Window 0 means the whole screen. x() and y() count a window frame while width() and
        // height() do not, so the rectangle fits the dialog when no window manager adds a frame.
        const QImage shot =
            dlg->screen()->grabWindow(0, dlg->x(), dlg->y(), dlg->width(), dlg->height()).toImage();
        QCOMPARE(shot.size(), size);
        const QString dir = qEnvironmentVariable("MAIN_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        const QString path = dir + "/quelbar-" + QTest::currentDataTag() + ".png";
        QVERIFY(shot.save(path));
        qInfo("screenshot: %s", qPrintable(path));

        // Group boxes: grey gradient top, white bottom.
        const QList<QGroupBox*> boxes = dlg->findChildren<QGroupBox*>();
        QVERIFY(!boxes.isEmpty());
        for (QGroupBox* box : boxes) {
            // Both samples sit 5 pixels in from the right edge. A box 30 pixels high is read at y
            // = 6 and y = 25, a box 100 high at 14 and 95.
            const QPoint top =
                box->mapTo(dlg, QPoint(box->width() - 5, box->height() > 40 ? 14 : 6));
            const QPoint bottom = box->mapTo(dlg, QPoint(box->width() - 5, box->height() - 5));
            const int topGrey = qGray(shot.pixel(top));
            const int bottomGrey = qGray(shot.pixel(bottom));
            // The comparison is strict, so a flat fill fails: 220 over 250 passes, 240 over 240
            // does not.
            QVERIFY2(topGrey >= 0xD8 && topGrey < bottomGrey && bottomGrey >= 0xEC,
                     qPrintable(QStringLiteral("%1: top %2 bottom %3")
                                    .arg(box->objectName())
                                    .arg(topGrey)
                                    .arg(bottomGrey)));
        }
        dlg->hide();
    }
};

QTEST_MAIN(QuelbarScreenshotTest)
#include "quelbar_screenshot_test.moc"
