// Frame interleave dialog: the preview halves, the 16-CIF/4-D1 enabling and
// when it announces.
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include "quelbarFrameInterleaveDlg.h"
#include "quelbar_test_support.h"

using namespace quelbartest;

namespace {
// Checks how the frame interleave dialog maps its single preview list onto two preview_channel
// halves, how the sixteen stream combos follow channel_select, which combos a mode enables and
// when changeFrameInterleaveSetting is emitted. Records start from frameRecord, go in through
// setPrivateData and come back through getPrivateData. The record maps the streams in reverse,
// stream 1 to row 15 and stream 16 to row 0, so a dialog left at its default rows or filled in the
// wrong order is noticed. One preview half holds a channel and the other holds -1.
quelbar_frame_interleave_config_arg frameRecord() {
    quelbar_frame_interleave_config_arg record{};
    record.quelbar_video_standard = 1;
    for (int i = 0; i < 16; ++i) record.channel_select[i] = 15 - i;
    record.preview_channel[0] = 0;
    record.preview_channel[1] = -1;
    return record;
}

// Streams count from 1 here, as in the widget names, while channel_select counts from 0: stream 3
// is channel_select[2].
QComboBox* streamCombo(quelbarFrameInterleaveDlg& dlg, int stream) {
    return dlg.findChild<QComboBox*>(QStringLiteral("camera%1ComboBox").arg(stream));
}

QComboBox* previewCombo(quelbarFrameInterleaveDlg& dlg) {
    return dlg.findChild<QComboBox*>("cameraPreviewComboBox");
}
}  // namespace

class QuelbarFrameDlgTest : public QObject {
    Q_OBJECT

private slots:
    void form() {
        quelbarFrameInterleaveDlg dlg;
        QCOMPARE(dlg.windowTitle(), QString("Interleaved Settings"));
        QCOMPARE(dlg.size(), QSize(546, 473));
        // Each stream list is compared with the preview list, so the two checks on the preview
        // list below cover all seventeen combos.
        for (int s = 1; s <= 16; ++s)
            QCOMPARE(items(streamCombo(dlg, s)), items(previewCombo(dlg)));
        QCOMPARE(previewCombo(dlg)->count(), 16);
        QCOMPARE(previewCombo(dlg)->itemText(15), QString("Camera16"));
    }

    // Rows 0 to 7 go to the first half unchanged, rows 8 to 15 go to the second half less 8, and
    // the unused half becomes -1. Camera12 is row 11, which gives -1 and 3. Camera8 and Camera9
    // sit on either side of the split.
    void previewChoiceSplitsByChip_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("Camera12") << 11 << -1 << 3;
        QTest::newRow("Camera3") << 2 << 2 << -1;
        QTest::newRow("Camera8") << 7 << 7 << -1;
        QTest::newRow("Camera9") << 8 << -1 << 0;
        QTest::newRow("Camera16") << 15 << -1 << 7;
    }
    void previewChoiceSplitsByChip() {
        QFETCH(int, index);
        QFETCH(int, first);
        QFETCH(int, second);
        quelbar_frame_interleave_config_arg record = frameRecord();
        // None of the data rows selects row 4, so each choice is a real change and must signal
        // once.
        record.preview_channel[0] = 4;  // Camera5 shown before the choice
        quelbarFrameInterleaveDlg dlg;
        dlg.setPrivateData(&record);
        QSignalSpy spy(&dlg, &quelbarFrameInterleaveDlg::changeFrameInterleaveSetting);
        previewCombo(dlg)->setCurrentIndex(index);
        QCOMPARE(spy.count(), 1);
        quelbar_frame_interleave_config_arg back = frameRecord();
        dlg.getPrivateData(&back);
        QCOMPARE(back.preview_channel[0], first);
        QCOMPARE(back.preview_channel[1], second);
    }

    // The same mapping in the other direction: a 5 in the second half is row 5 + 8 = 13, Camera14,
    // while a 6 in the first half is row 6, Camera7.
    void recordPreviewShown_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("shown");
        QTest::newRow("second chip 5") << -1 << 5 << "Camera14";
        QTest::newRow("first chip 0") << 0 << -1 << "Camera1";
        QTest::newRow("first chip 6") << 6 << -1 << "Camera7";
    }
    void recordPreviewShown() {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, shown);
        quelbar_frame_interleave_config_arg record = frameRecord();
        record.preview_channel[0] = first;
        record.preview_channel[1] = second;
        quelbarFrameInterleaveDlg dlg;
        dlg.setPrivateData(&record);
        QCOMPARE(previewCombo(dlg)->currentText(), shown);
        // frameRecord stores 16 - s for stream s, and the preview halves must not disturb that.
        for (int s = 1; s <= 16; ++s) QCOMPARE(streamCombo(dlg, s)->currentIndex(), 16 - s);
    }

    void openingAnnouncesOnlyAMovedPreview() {
        quelbar_frame_interleave_config_arg record = frameRecord();
        quelbarFrameInterleaveDlg dlg;
        QSignalSpy spy(&dlg, &quelbarFrameInterleaveDlg::changeFrameInterleaveSetting);
        dlg.setPrivateData(&record);  // preview already on Camera1, streams are new values
        // The count is kept instead of being compared with a fixed number, so the checks below
        // depend on later differences and not on how many signals the first fill gives.
        const int afterFirst = spy.count();
        dlg.setPrivateData(&record);
        QCOMPARE(spy.count(), afterFirst);  // same record again: nothing moves
        record.preview_channel[0] = -1;
        // A 2 in the second half is row 10, Camera11, so the preview moves away from Camera1.
        // Unlike the D1 dialog, this one does announce a change made by loading a record.
        record.preview_channel[1] = 2;
        dlg.setPrivateData(&record);
        QCOMPARE(spy.count(), afterFirst + 1);
        quelbar_frame_interleave_config_arg back{};
        dlg.getPrivateData(&back);
        QCOMPARE(back.preview_channel[1], 2);
    }

    void streamChoiceAnnouncesOnlyChanges() {
        quelbar_frame_interleave_config_arg record = frameRecord();
        quelbarFrameInterleaveDlg dlg;
        dlg.setPrivateData(&record);
        QSignalSpy spy(&dlg, &quelbarFrameInterleaveDlg::changeFrameInterleaveSetting);
        // Stream 3 holds 15 - 2 = 13, so this selects the current row again and must stay silent.
        streamCombo(dlg, 3)->setCurrentIndex(13);  // already Camera14
        QCOMPARE(spy.count(), 0);
        streamCombo(dlg, 3)->setCurrentIndex(2);
        QCOMPARE(spy.count(), 1);
        streamCombo(dlg, 16)->setCurrentIndex(9);
        QCOMPARE(spy.count(), 2);
        // Starts zeroed, so the 15 read for stream 1 shows that streams nobody touched are written
        // as well.
        quelbar_frame_interleave_config_arg back{};
        back.quelbar_video_standard = 7;
        dlg.getPrivateData(&back);
        QCOMPARE(back.channel_select[2], 2);
        QCOMPARE(back.channel_select[15], 9);
        QCOMPARE(back.channel_select[0], 15);
        QCOMPARE(back.quelbar_video_standard, 7);  // not the dialog's field
    }

    void modeEnablesStreams_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("enabledStreams");
        QTest::addColumn<bool>("previewEnabled");
        QTest::newRow("16CIF") << 3 << 16 << true;
        QTest::newRow("4D1") << 4 << 4 << false;
    }
    void modeEnablesStreams() {
        QFETCH(int, mode);
        QFETCH(int, enabledStreams);
        QFETCH(bool, previewEnabled);
        quelbarFrameInterleaveDlg dlg;
        // Coming from the other mode makes the next call do real work: going from 4 to 3 has to
        // enable streams 5 to 16 and the preview again, not just leave them enabled.
        dlg.setFrameInterleaveMode(mode == 3 ? 4 : 3);  // start from the other mode
        dlg.setFrameInterleaveMode(mode);
        for (int s = 1; s <= 16; ++s)
            QCOMPARE(streamCombo(dlg, s)->isEnabled(), s <= enabledStreams);
        QCOMPARE(previewCombo(dlg)->isEnabled(), previewEnabled);
        dlg.setFrameInterleaveMode(2);  // other modes leave the state alone
        // Stream 5 is the first one the two modes treat differently, so it shows whether mode 2
        // kept the earlier state. Stream 4 is enabled in both.
        QCOMPARE(streamCombo(dlg, 5)->isEnabled(), enabledStreams > 4);
        QVERIFY(streamCombo(dlg, 4)->isEnabled());
    }
};

// Returns qExec's result unchanged so that main can use it as the exit status.
int runQuelbarFrameDlgTest(int argc, char** argv) {
    QuelbarFrameDlgTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quelbar_frame_dlg_test.moc"
