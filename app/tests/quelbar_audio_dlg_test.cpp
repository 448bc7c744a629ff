// Audio dialog: loading volumes and chip, the "%ddB" texts, the slider limits
// at 5 and -74, the chip choice and the announcement timer.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "quelbarAudioSettingDlg.h"
#include "quelbar_test_support.h"

using namespace quelbartest;

namespace {
// A dialog is loaded from a configuration record with setPrivateData(), its sliders and chip box
// are moved, and the result is read back with getPrivateData() or seen in the decibel texts.
// Changes are announced through selectedAudioChanged: the chip box does so at once, while a slider
// restarts a repeating timer that announces for as long as the slider is held. The tests call the
// timer's timeout directly where they need exact counts, and let it really run in one case. Every
// test builds its own dialog, so no state passes between them.
quelbar_all_config_arg audioRecord(int left, int right, int chip) {
    quelbar_all_config_arg record = plainRecord();
    record._quelbar_audio_channel_arg.audio_volume_db[0] = static_cast<int8_t>(left);
    record._quelbar_audio_channel_arg.audio_volume_db[1] = static_cast<int8_t>(right);
    record._quelbar_audio_channel_arg.audio_chip_sel = chip;
    return record;
}

// The pointers belong to the dialog and are valid only as long as it lives, so a Widgets is
// declared after its dialog. The timer is looked up by type, without a name.
struct Widgets {
    explicit Widgets(quelbarAudioSettingDlg& dlg)
        : left(dlg.findChild<QSlider*>("audioLeftSlider")),
          right(dlg.findChild<QSlider*>("audioRightSlider")),
          leftText(dlg.findChild<QLineEdit*>("leftVolumeText")),
          rightText(dlg.findChild<QLineEdit*>("rightVolumeText")),
          chip(dlg.findChild<QComboBox*>("chipselComboBox")),
          timer(dlg.findChild<QTimer*>()) {}
    QSlider* left;
    QSlider* right;
    QLineEdit* leftText;
    QLineEdit* rightText;
    QComboBox* chip;
    QTimer* timer;
};

// The volume is read into a fresh record, so the value returned is what the dialog holds and not
// what was loaded into it.
int8_t storedVolume(quelbarAudioSettingDlg& dlg, int channel) {
    quelbar_all_config_arg back = plainRecord();
    dlg.getPrivateData(&back);
    return back._quelbar_audio_channel_arg.audio_volume_db[channel];
}
}  // namespace

class QuelbarAudioDlgTest : public QObject {
    Q_OBJECT

private slots:
    void form() {
        quelbarAudioSettingDlg dlg;
        Widgets w(dlg);
        QCOMPARE(dlg.windowTitle(), QString("Audio Setttings"));
        QCOMPARE(dlg.size(), QSize(465, 396));
        QCOMPARE(dlg.windowModality(), Qt::ApplicationModal);
        QCOMPARE(items(w.chip), QStringList({"Quelbar+", "Quelbar"}));
        QCOMPARE(w.left->minimum(), -74);
        QCOMPARE(w.left->maximum(), 5);
        // The texts can't be typed into; they just mirror the sliders.
        QVERIFY(!w.leftText->isEnabled() && !w.rightText->isEnabled());
        QVERIFY(w.timer && !w.timer->isSingleShot());
    }

    void loadShowsVolumesAndChip() {
        quelbar_all_config_arg record = audioRecord(3, -74, 1);
        quelbarAudioSettingDlg dlg;
        Widgets w(dlg);
        dlg.setPrivateData(&record);
        QCOMPARE(w.leftText->text(), QString("3dB"));
        QCOMPARE(w.rightText->text(), QString("-74dB"));
        QCOMPARE(w.left->value(), 3);
        QCOMPARE(w.right->value(), -74);
        QCOMPARE(w.chip->currentText(), QString("Quelbar"));
    }

    void sliderValuesShownAsDecibels_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("-1") << -1 << "-1dB";
        QTest::newRow("-10") << -10 << "-10dB";
        QTest::newRow("top") << 5 << "5dB";
        QTest::newRow("bottom") << -74 << "-74dB";
        // The slider clamps -90 to its minimum of -74 before the dialog hears of it, so text and
        // stored value both show -74.
        QTest::newRow("beyond bottom") << -90 << "-74dB";
    }
    void sliderValuesShownAsDecibels() {
        QFETCH(int, value);
        QFETCH(QString, text);
        quelbar_all_config_arg record = audioRecord(0, 0, 0);
        quelbarAudioSettingDlg dlg;
        Widgets w(dlg);
        dlg.setPrivateData(&record);
        w.right->setValue(value);
        QCOMPARE(w.rightText->text(), text);
        // The comparison uses the slider's value and not the requested one, so it also holds for
        // the clamped row.
        QCOMPARE(int(storedVolume(dlg, 1)), w.right->value());
        QCOMPARE(w.leftText->text(), QString("0dB"));
    }

    void loadedVolumeBeyondSliderIsLimited_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("sliderBefore");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("timerRuns");
        // The slider clamps 20 to 5. Coming from 0 it moves, so its change signal replaces the
        // loaded value by 5 and starts the timer.
        QTest::newRow("20 with slider elsewhere") << 20 << 0 << "5dB" << 5 << true;
        // The slider already stands at 5, so the clamped value is no change and no signal follows.
        // The loaded 20 stays in the text and in the dialog, and the timer isn't started.
        QTest::newRow("20 with slider at 5") << 20 << 5 << "20dB" << 20 << false;
        QTest::newRow("-100 with slider elsewhere") << -100 << 0 << "-74dB" << -74 << true;
        QTest::newRow("-100 with slider at -74") << -100 << -74 << "-100dB" << -100 << false;
    }
    void loadedVolumeBeyondSliderIsLimited() {
        QFETCH(int, stored);
        QFETCH(int, sliderBefore);
        QFETCH(QString, text);
        QFETCH(int, kept);
        QFETCH(bool, timerRuns);
        quelbarAudioSettingDlg dlg;
        Widgets w(dlg);
        quelbar_all_config_arg first = audioRecord(sliderBefore, 0, 0);
        dlg.setPrivateData(&first);
        // The first load may itself have moved the slider and started the timer. Stopping it makes
        // the final check depend on the second load alone.
        w.timer->stop();
        quelbar_all_config_arg record = audioRecord(stored, 0, 0);
        dlg.setPrivateData(&record);
        QCOMPARE(w.leftText->text(), text);
        QCOMPARE(int(storedVolume(dlg, 0)), kept);
        QCOMPARE(w.timer->isActive(), timerRuns);
    }

    void timerAnnouncesWhileHeldAndOnceOnRelease() {
        quelbar_all_config_arg record = audioRecord(0, 0, 0);
        quelbarAudioSettingDlg dlg;
        Widgets w(dlg);
        dlg.setPrivateData(&record);
        QSignalSpy spy(&dlg, &quelbarAudioSettingDlg::selectedAudioChanged);
        // This marks the slider as held, as a mouse press would. Otherwise the timer wouldn't keep
        // announcing.
        w.left->setSliderDown(true);
        for (int v = -1; v >= -10; --v) {
            w.left->setValue(v);
            QCOMPARE(w.leftText->text(), QString::asprintf("%ddB", v));
        }
        QCOMPARE(spy.count(), 0);  // moving only restarts the countdown
        QVERIFY(w.timer->isActive());
        QCOMPARE(w.timer->interval(), 500);
        // No event loop runs in this test, so the real 500 ms timer can't add to the count and the
        // numbers are exact: two timeouts while held, then one announcement on release.
        fireTimeout(w.timer);
        fireTimeout(w.timer);
        QCOMPARE(spy.count(), 2);
        w.left->setSliderDown(false);
        QCOMPARE(spy.count(), 3);
        QVERIFY(!w.timer->isActive());
        QCOMPARE(int(storedVolume(dlg, 0)), -10);
    }

    void realTimerStopsOnRelease() {
        quelbar_all_config_arg record = audioRecord(0, 0, 0);
        quelbarAudioSettingDlg dlg;
        Widgets w(dlg);
        dlg.setPrivateData(&record);
        QSignalSpy spy(&dlg, &quelbarAudioSettingDlg::selectedAudioChanged);
        w.right->setSliderDown(true);
        w.right->setValue(-30);
        // Two announcements show that the timer repeats while the slider is held. More may have
        // arrived by the time the count is polled, hence no exact number.
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 2, 5000);
        w.right->setSliderDown(false);
        // The count is taken after the release so that it includes the announcement made by the
        // release. The 1200 ms that follow cover two full intervals of a timer left running.
        const int afterRelease = spy.count();
        QTest::qWait(1200);
        QCOMPARE(spy.count(), afterRelease);
    }

    void chipChoiceAndOk() {
        // The record starts with chip 1, so choosing entry 0 is a real change and sends the
        // signal.
        quelbar_all_config_arg record = audioRecord(0, 0, 1);
        quelbarAudioSettingDlg dlg;
        Widgets w(dlg);
        dlg.setPrivateData(&record);
        dlg.show();
        // The spy is attached after loading, so it counts the chip choice and the button and
        // nothing from setPrivateData().
        QSignalSpy spy(&dlg, &quelbarAudioSettingDlg::selectedAudioChanged);
        w.chip->setCurrentIndex(0);
        QCOMPARE(spy.count(), 1);
        dlg.findChild<QPushButton*>("applyButton")->click();
        QCOMPARE(spy.count(), 2);
        QVERIFY(!dlg.isVisible());
        quelbar_all_config_arg back = plainRecord();
        // A 9 is put in first because an untouched record could already hold 0. Reading 0
        // afterwards proves that the field was written.
        back._quelbar_audio_channel_arg.audio_chip_sel = 9;
        dlg.getPrivateData(&back);
        QCOMPARE(back._quelbar_audio_channel_arg.audio_chip_sel, 0);
    }

    void getPrivateDataWritesOnlyVolumesAndChip() {
        quelbar_all_config_arg record = audioRecord(-20, 4, 1);
        quelbarAudioSettingDlg dlg;
        dlg.setPrivateData(&record);
        // Both records start from the same byte pattern, so a write to a field outside the two
        // permitted ranges shows up as a difference.
        const quelbar_all_config_arg before = patternedRecord();
        quelbar_all_config_arg after = before;
        dlg.getPrivateData(&after);
        const size_t audio = offsetof(quelbar_all_config_arg, _quelbar_audio_channel_arg);
        // The ranges are offsets from the start of the whole record: 2 bytes for the two volumes
        // and 4 for the chip. An empty string means that nothing else changed.
        QCOMPARE(
            bytesChangedOutside(before, after,
                                {{audio + offsetof(quelbar_audio_channel_arg, audio_volume_db), 2},
                                 {audio + offsetof(quelbar_audio_channel_arg, audio_chip_sel), 4}}),
            QString());
        QCOMPARE(int(after._quelbar_audio_channel_arg.audio_volume_db[0]), -20);
        QCOMPARE(int(after._quelbar_audio_channel_arg.audio_volume_db[1]), 4);
        QCOMPARE(after._quelbar_audio_channel_arg.audio_chip_sel, 1);
    }
};

// No application object is created here, so the caller must have set up a QApplication before
// calling, as widgets can't be built without one. The result is Qt Test's exit value, zero when
// all tests passed.
int runQuelbarAudioDlgTest(int argc, char** argv) {
    QuelbarAudioDlgTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quelbar_audio_dlg_test.moc"
