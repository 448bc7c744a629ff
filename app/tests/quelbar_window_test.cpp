// The Quelbar+ dialogs driven from the main window on the simulated board:
// opening reads the driver's record, an edit writes the whole record back
// with exactly the edited fields changed, frame interleave edits send their
// channel requests, and auto-detect shows what the board reports.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <memory>

#include "main_support.h"
#include "quelbarAudioSettingDlg.h"
#include "quelbarAutoDetectDlg.h"
#include "quelbarCIFSettingDlg.h"
#include "quelbarColorControlDlg.h"
#include "quelbarD1SettingDlg.h"
#include "quelbarFrameInterleaveDlg.h"
#include "quelbarInterSettingDlg.h"
#include "quelbar_test_support.h"
#include "xnomvex.h"

using maintest::MessageBoxHand;
using maintest::SimBoard;

namespace {

// The fields listed by "changed=" in every configuration write of the log
// ("-" when a write changed nothing).
QStringList changedFields(const QStringList& requests, int* writes) {
    // Fields pile up in log order and repeat when several writes change the same one, so a caller
    // that wants distinct names has to fold them itself.
    QStringList fields;
    *writes = 0;
    for (const QString& line : requests) {
        if (!line.contains(" QUELBAR_IOC_SET_ALL_CONFIG ")) continue;
        ++*writes;
        const int at = line.indexOf(" changed=");
        // The 9 skips " changed=" with its leading space, and the section stops at the next space.
        // From " changed=a=1,b=2 x" this leaves "a=1,b=2", which splits into two entries that
        // still carry their values.
        const QString list = line.mid(at + 9).section(' ', 0, 0);
        if (list != "-") fields << list.split(',');
    }
    return fields;
}

// The name is matched with a space on both sides, so a request whose name merely begins with it is
// not picked up.
QStringList requestsNamed(const QStringList& requests, const QString& name) {
    QStringList out;
    for (const QString& line : requests)
        if (line.contains(' ' + name + ' ')) out << line;
    return out;
}

}  // namespace

// Drives the dialogs through the main window's own buttons and menu entry, then judges the result
// from three sides: the widgets, the board's request log, and values read back with the board
// tool. The usual pattern is to set the driver's state, clear the log, act once and inspect what
// was logged, so a misplaced clearLog() changes what a test proves. In each test the board is
// declared before the window, so the window is destroyed while its board still exists.
class QuelbarWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<xNomvex> openWindow() {
        // The window is shown without waiting for exposure, since these tests read widget state
        // and not pixels. The caller owns it, and the dialogs looked up through it must not be
        // used after it is gone.
        auto window = std::make_unique<xNomvex>();
        window->show();
        return window;
    }

private slots:
    // Qt Test calls init() and cleanup() around each data row as well as each plain test, so
    // message texts from one row cannot leak into the next. A test's local window is destroyed
    // before cleanup() drops the hand.
    void init() { hand = std::make_unique<MessageBoxHand>(); }
    void cleanup() { hand.reset(); }

    // The preset is a name and value pair for the board tool. The shown and edit values are an
    // index when the named widget is a combo box and a slider position otherwise. Entries in the
    // last column have the form field=value and are used both for the log and for the read-back.
    void editWritesWholeRecord_data() {
        QTest::addColumn<QString>("modeButton");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("dialogClass");
        QTest::addColumn<QStringList>("preset");   // field value, set in the driver after start
        QTest::addColumn<QString>("shownWidget");  // shows the preset value on opening
        QTest::addColumn<int>("shownValue");
        QTest::addColumn<QString>("editWidget");
        QTest::addColumn<int>("editValue");
        QTest::addColumn<QStringList>("changed");

        QTest::newRow("D1 monitor 2 source")
            << "d1Button"
            << "cameraSetupButton"
            << "quelbarD1SettingDlg" << QStringList{"video_output1_mode", "1"}
            << "monitor2TypeComboBox" << 1 << "monitor2SourceComboBox" << 9
            << QStringList{"current_video_quelbar_output_channel=9"};
        QTest::newRow("tiled CIF left-bottom")
            << "cifButton"
            << "cameraSetupButton"
            << "quelbarCIFSettingDlg" << QStringList{"window_right_top_channel", "5"}
            << "rightTopComboBox" << 5 << "leftBottomComboBox" << 3
            << QStringList{"window_left_bottom_channel=3"};
        // One edit here has to reach four fields: index 16 writes 20 to both F0 fields and 21 to
        // both F1 fields. The index differs from the stored number, as it does for the PLL box,
        // where 150 is shown as index 66.
        QTest::newRow("interleaved VBI")
            << "interleavedButton"
            << "cameraSetupButton"
            << "quelbarInterSettingDlg" << QStringList{"interleaved_pll_freq", "150"}
            << "quelbarplusPLLComboBox" << 66 << "quelbarplusVBIComboBox" << 16
            << QStringList{"interleaved_f0_vbi[0]=20", "interleaved_f1_vbi[0]=21",
                           "interleaved_alt_f0_vbi[0]=20", "interleaved_alt_f1_vbi[0]=21"};
        // The volume preset is shown but is missing from the expected changes, so the row also
        // proves that choosing a chip leaves the volume alone.
        QTest::newRow("audio chip")
            << ""
            << "audioControlButton"
            << "quelbarAudioSettingDlg" << QStringList{"audio_volume_db[1]", "-20"}
            << "audioRightSlider" << -20 << "chipselComboBox" << 1
            << QStringList{"audio_chip_sel=1"};
        QTest::newRow("colour brightness")
            << ""
            << "colorControlButton"
            << "quelbarColorControlDlg"
            << QStringList{"_quelbar_color_arg[0].my_quelbar_video_color.hue", "1234"}
            << "hueSlider" << 1234 << "brightnessSlider" << 7000
            << QStringList{"_quelbar_color_arg[0].my_quelbar_video_color.brightness=7000"};
    }
    void editWritesWholeRecord() {
        QFETCH(QString, modeButton);
        QFETCH(QString, opener);
        QFETCH(QString, dialogClass);
        QFETCH(QStringList, preset);
        QFETCH(QString, shownWidget);
        QFETCH(int, shownValue);
        QFETCH(QString, editWidget);
        QFETCH(int, editValue);
        QFETCH(QStringList, changed);

        SimBoard board("quelbarplus");
        // Blanking of port A as the interleaved dialog keeps it (F1 one
        // above F0), so opening it corrects nothing.
        for (const char* field : {"interleaved_f0_vbi[0]", "interleaved_alt_f0_vbi[0]"})
            QVERIFY(board.tool({"config", field, "10"}));
        // 11 is the 10 of F0 plus one. A correction made on opening would be logged after
        // clearLog() and turn up as unexpected fields in the comparison below.
        for (const char* field : {"interleaved_f1_vbi[0]", "interleaved_alt_f1_vbi[0]"})
            QVERIFY(board.tool({"config", field, "11"}));
        auto window = openWindow();
        QVERIFY(hand->texts().isEmpty());
        if (!modeButton.isEmpty()) window->findChild<QRadioButton*>(modeButton)->click();
        // The preset goes in after the window has started and the mode is chosen, so the widget
        // can show it only if opening the dialog reads the driver again.
        QVERIFY(board.tool({"config", preset[0], preset[1]}));
        // Drops the requests of start-up and mode choice, so that the count of one configuration
        // read below belongs to the opening alone.
        board.clearLog();

        window->findChild<QPushButton*>(opener)->click();
        QWidget* dlg = maintest::ownedDialog(*window, dialogClass);
        QVERIFY(dlg && dlg->isVisible() && dlg->isWindow());
        QVERIFY(hand->texts().isEmpty());
        QCOMPARE(requestsNamed(board.requests(), "QUELBAR_IOC_GET_ALL_CONFIG").size(), 1);
        if (auto* combo = dlg->findChild<QComboBox*>(shownWidget))
            QCOMPARE(combo->currentIndex(), shownValue);
        else
            QCOMPARE(dlg->findChild<QSlider*>(shownWidget)->value(), shownValue);

        if (auto* combo = dlg->findChild<QComboBox*>(editWidget)) {
            combo->setCurrentIndex(editValue);
        } else {
            auto* slider = dlg->findChild<QSlider*>(editWidget);
            // Pressing, moving and releasing imitates a drag: Qt emits sliderPressed, then
            // valueChanged, then sliderReleased. The write is looked for right after the release,
            // with no wait for a timer.
            slider->setSliderDown(true);
            slider->setValue(editValue);
            slider->setSliderDown(false);
        }

        int writes = 0;
        const QStringList fields = changedFields(board.requests(), &writes);
        // More than one write is accepted, because an edit may touch several fields in turn.
        // Without this check an edit that sent nothing would be reported merely as a difference in
        // fields.
        QVERIFY(writes >= 1);
        // Comparing as sets ignores order and repeats but still fails on a missing field, an extra
        // one or a wrong value, since the value is part of each entry.
        QCOMPARE(QSet<QString>(fields.begin(), fields.end()),
                 QSet<QString>(changed.begin(), changed.end()));
        // The log shows what was sent; this asks the board what it kept. "audio_chip_sel=1" is cut
        // at the first equals sign into the field to query and the expected "1".
        for (const QString& field : changed)
            QCOMPARE(board.toolOutput({"config", field.section('=', 0, 0)}).trimmed(),
                     field.section('=', 1));
        const QStringList set = requestsNamed(board.requests(), "QUELBAR_IOC_SET_ALL_CONFIG");
        QVERIFY2(set.last().contains("cbSize=1648"), qPrintable(set.last()));
    }

    // Pictures can start only with a frame-interleaved port A at 27 MHz.
    void interleavedEditsGateStart() {
        SimBoard board("quelbarplus");
        auto window = openWindow();
        window->findChild<QRadioButton*>("interleavedButton")->click();
        window->findChild<QPushButton*>("cameraSetupButton")->click();
        auto* dlg = maintest::ownedDialog<quelbarInterSettingDlg>(*window);
        QVERIFY(dlg && dlg->isVisible());
        auto* start = window->findChild<QPushButton*>("startButton");
        auto* stop = window->findChild<QPushButton*>("stopButton");
        auto* mode = dlg->findChild<QComboBox*>("quelbarplusModeComboBox");
        auto* rate = dlg->findChild<QComboBox*>("quelbarplusRateComboBox");
        struct Step {
            QComboBox* combo;
            int index;
            bool startable;
        } steps[] = {
            {mode, 4, true}, {rate, 1, false}, {rate, 0, true}, {mode, 3, false}, {mode, 5, true}};
        // The steps build on each other, because a combo box keeps its setting until a later step
        // changes it. Mode 4 can start, rate 1 blocks it and rate 0 allows it again; mode 3 then
        // blocks at that same rate, and mode 5 allows it. Reordering the steps changes the
        // expected results.
        for (const Step& step : steps) {
            step.combo->setCurrentIndex(step.index);
            QCOMPARE(start->isEnabled(), step.startable);
            QCOMPARE(stop->isEnabled(), step.startable);
        }
        // The last step chose mode 5, so this also shows that the edits reached the driver and did
        // not merely switch the buttons.
        QCOMPARE(board.toolOutput({"config", "interleaved_mode[0][0]"}).trimmed(), QString("5"));
    }

    void colourCameraChoiceSendsNothing() {
        SimBoard board("quelbarplus");
        QVERIFY(board.tool(
            {"config", "_quelbar_color_arg[4].my_quelbar_video_color.contrast", "3333"}));
        auto window = openWindow();
        window->findChild<QPushButton*>("colorControlButton")->click();
        auto* dlg = maintest::ownedDialog<quelbarColorControlDlg>(*window);
        QVERIFY(dlg && dlg->isVisible());
        dlg->findChild<QTimer*>()
            ->stop();  // the load moved the sliders; no announcement wanted here
        board.clearLog();
        // Index 4 is camera 5, whose entry was given contrast 3333 before the window opened. The
        // slider must pick up that value without a request being sent.
        dlg->findChild<QComboBox*>("videoInputComboBox")->setCurrentIndex(4);
        QCOMPARE(dlg->findChild<QSlider*>("contrastSlider")->value(), 3333);
        // Showing another camera's values moves the sliders again, so the timer is stopped a
        // second time before the log is compared with an empty list.
        dlg->findChild<QTimer*>()->stop();
        QCOMPARE(board.requests(), QStringList());
        // The next value change goes into camera 5's entry.
        auto* hue = dlg->findChild<QSlider*>("hueSlider");
        hue->setSliderDown(true);
        hue->setValue(4321);
        hue->setSliderDown(false);
        QCOMPARE(board.toolOutput({"config", "_quelbar_color_arg[4].my_quelbar_video_color.hue"})
                     .trimmed(),
                 QString("4321"));
        // Camera 1 must still have its old hue of 5000. Had the dialog kept writing to the first
        // entry after the camera change, 4321 would appear here.
        QCOMPARE(board.toolOutput({"config", "_quelbar_color_arg[0].my_quelbar_video_color.hue"})
                     .trimmed(),
                 QString("5000"));
    }

    void missingNodeOpensNoDialog() {
        SimBoard board("quelbarplus");
        auto window = openWindow();
        // The fault is set once the window is up, so start-up is not affected and the failing open
        // is met by the three buttons below.
        QVERIFY(board.tool({"set", "fault", "open@/dev/quelbar-ioctl0", "fail"}));
        for (const char* opener :
             {"cameraSetupButton", "colorControlButton", "audioControlButton"}) {
            // Clearing before each click ties the message to that one button. The comparison with
            // a one-entry list also fails if the same click raises two boxes.
            hand->clear();
            window->findChild<QPushButton*>(opener)->click();
            QCOMPARE(hand->texts(), QStringList{"Can't open video device"});
        }
        const QList<QWidget*> dialogs = window->dialogs();
        // The window holds its dialogs even while they are hidden. Pinning the count keeps the
        // visibility loop from passing on an empty list.
        QCOMPARE(dialogs.size(), 9);
        for (QWidget* dialog : dialogs)
            QVERIFY2(!dialog->isVisible(), dialog->metaObject()->className());
    }

    void frameInterleaveEditsSendChannels_data() {
        QTest::addColumn<QString>("modeButton");
        QTest::addColumn<int>("enabledStreams");
        QTest::addColumn<QStringList>("requests");
        // The order of the names matters, as they are compared with the log as a list: in 16CIF
        // mode the preview request must follow the channel request, while 4D1 sends no preview
        // request.
        QTest::newRow("16CIF") << "sixteenCifButton" << 16
                               << QStringList{"QUELBAR_IOC_SET_16CIF_CHANNELS",
                                              "QUELBAR_IOC_SET_PREVIEW_CHANNELS"};
        QTest::newRow("4D1") << "fourD1Button" << 4 << QStringList{"QUELBAR_IOC_SET_4D1_CHANNELS"};
    }
    void frameInterleaveEditsSendChannels() {
        QFETCH(QString, modeButton);
        QFETCH(int, enabledStreams);
        QFETCH(QStringList, requests);
        SimBoard board("quelbarplus");
        auto window = openWindow();
        window->findChild<QRadioButton*>(modeButton)->click();
        board.clearLog();
        window->findChild<QPushButton*>("cameraSetupButton")->click();
        auto* dlg = maintest::ownedDialog<quelbarFrameInterleaveDlg>(*window);
        QVERIFY(dlg && dlg->isVisible());
        // All sixteen boxes exist in both modes. In 4D1 mode boxes 1 to 4 are enabled and 5 to 16
        // must be disabled.
        for (int s = 1; s <= 16; ++s)
            QCOMPARE(
                dlg->findChild<QComboBox*>(QStringLiteral("camera%1ComboBox").arg(s))->isEnabled(),
                s <= enabledStreams);
        // The launcher reads the configuration; the stored preview is shown,
        // so the dialog has nothing to send yet.
        QCOMPARE(board.requests().size(), 1);
        QVERIFY(board.requests().first().contains(" QUELBAR_IOC_GET_ALL_CONFIG "));
        board.clearLog();

        // Camera 2 is the second position, so 0,1,2,3 becomes 0,9,2,3. Channel 9 then stands in
        // positions 2 and 10, and this duplicate is kept rather than swapped away.
        dlg->findChild<QComboBox*>("camera2ComboBox")->setCurrentIndex(9);
        QStringList names;
        for (const QString& line : board.requests()) names << line.section(' ', 1, 1);
        QCOMPARE(names, requests);
        QVERIFY(board.requests().first().contains("channel_select=0,9,2,3,"));
        // The full list of sixteen is expected in the 4D1 row too, so the twelve positions behind
        // disabled boxes must keep their values when the first four are edited.
        QCOMPARE(board.toolOutput({"get", "quelbar_frame_channels"}).simplified(),
                 QString("quelbar_frame_channels 0 9 2 3 4 5 6 7 8 9 10 11 12 13 14 15"));
        if (enabledStreams == 16) {
            board.clearLog();
            // The preview is a pair of values, and index 13 must be stored as -1 followed by 5.
            dlg->findChild<QComboBox*>("cameraPreviewComboBox")->setCurrentIndex(13);
            QCOMPARE(board.toolOutput({"get", "quelbar_preview_channels"}).simplified(),
                     QString("quelbar_preview_channels -1 5"));
        }
    }

    void autoDetectShowsUnpluggedDecodersAsLost() {
        SimBoard board("quelbarplus", {"video_standard 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 1"});
        auto window = openWindow();
        QAction* act = nullptr;
        for (QAction* a : window->findChildren<QAction*>())
            if (a->text() == "Auto detect video lost/standard") act = a;
        QVERIFY(act && act->isEnabled());
        act->trigger();
        auto* dlg = maintest::ownedDialog<quelbarAutoDetectDlg>(*window);
        QVERIFY(dlg && dlg->isVisible());
        // Lost is looked at first and so wins over the standard. NTSC is the fallback and its
        // button is not checked, so a decoder with neither of the other two selected also counts
        // as NTSC.
        auto state = [dlg](int n) {
            const QString base = QStringLiteral("videoDecoder%1").arg(n);
            if (dlg->findChild<QRadioButton*>(base + "Lost")->isChecked())
                return QStringLiteral("Lost");
            return dlg->findChild<QRadioButton*>(base + "Pal")->isChecked()
                       ? QStringLiteral("PAL")
                       : QStringLiteral("NTSC");
        };

        // The third value is 0, so decoder 3 is lost. It is set while the dialog is already open,
        // which means the click below has to fetch it.
        QVERIFY(board.tool({"set", "video_lost", "1", "1", "0", "1", "1", "1", "1", "1", "1", "1",
                            "1", "1", "1", "1", "1", "1"}));
        board.clearLog();
        // Ticking the box must take a reading at once, without waiting for the timer: one request
        // for lost video and then one for the standard, as the name list below confirms.
        dlg->findChild<QCheckBox*>("autoDetectBox")->click();
        QCOMPARE(state(3), QString("Lost"));
        QCOMPARE(state(2), QString("PAL"));
        QCOMPARE(state(16), QString("PAL"));
        QCOMPARE(state(1), QString("NTSC"));
        QStringList names;
        for (const QString& line : board.requests()) names << line.section(' ', 1, 1);
        QCOMPARE(names,
                 QStringList({"QUELBAR_IOC_GET_VIDEO_LOST", "QUELBAR_IOC_GET_VIDEO_STANDARD"}));

        // Unplug decoder 16 while polling; the next reading shows it.
        QVERIFY(board.tool({"set", "video_lost", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1",
                            "1", "1", "1", "1", "1", "0"}));
        // Emitting the timeout by hand gives one more reading without waiting out the interval.
        // Decoder 3 is back with standard 0 and so turns from Lost to NTSC, while decoder 16 turns
        // from PAL to Lost.
        quelbartest::fireTimeout(dlg->findChild<QTimer*>());
        QCOMPARE(state(16), QString("Lost"));
        QCOMPARE(state(3), QString("NTSC"));

        // A failing status read leaves the last reading on screen.
        QVERIFY(board.tool({"set", "fault", "QUELBAR_IOC_GET_VIDEO_STANDARD", "fail"}));
        // The lost flags now say that all decoders are unplugged, and that request is not the one
        // made to fail. If the dialog showed them before the standard had been read, decoder 1
        // would turn to Lost; it must stay NTSC.
        QVERIFY(board.tool({"set", "video_lost", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                            "0", "0", "0", "0", "0", "0"}));
        quelbartest::fireTimeout(dlg->findChild<QTimer*>());
        QCOMPARE(state(1), QString("NTSC"));
        QCOMPARE(state(16), QString("Lost"));
    }

private:
    std::unique_ptr<MessageBoxHand> hand;
};

QTEST_MAIN(QuelbarWindowTest)
#include "quelbar_window_test.moc"
