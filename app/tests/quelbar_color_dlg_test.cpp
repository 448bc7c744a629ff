// Quelbar+ colour dialog: loading a camera's entry, limits of the sliders,
// and the announcement timer (driven by a test clock, plus one bounded run
// on the real event loop).
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "quelbarColorControlDlg.h"
#include "quelbar_test_support.h"

using namespace quelbartest;

namespace {
// Gives every camera and field its own value, so that loading the wrong entry or swapping two
// fields shows. Camera index 4 gets brightness 401, hue 404 and sharpness -1. All values lie
// within the slider limits and load unchanged.
quelbar_all_config_arg colourRecord() {
    quelbar_all_config_arg record = plainRecord();
    for (int cam = 0; cam < 16; ++cam) {
        quelbar_video_color& c = record._quelbar_color_arg[cam].my_quelbar_video_color;
        c.brightness = 100 * cam + 1;
        c.contrast = 100 * cam + 2;
        c.saturation = 100 * cam + 3;
        c.hue = 100 * cam + 4;
        c.sharpness = cam - 5;
        // The numbers 40 to 55 lie outside the camera indexes 0 to 15, so this field cannot be
        // mistaken for an entry's position.
        record._quelbar_color_arg[cam].current_video_encoder_channel = 40 + cam;
    }
    return record;
}

// Collects the controls that several tests need. The dialog owns them, so this object must not
// outlive it. The lookup names, including "shapness", must match the form exactly, since a name
// that is not found yields a null pointer.
struct Widgets {
    explicit Widgets(quelbarColorControlDlg& dlg)
        : brightness(dlg.findChild<QSlider*>("brightnessSlider")),
          sharpness(dlg.findChild<QSlider*>("shapnessSlider")),
          brightnessBox(dlg.findChild<QSpinBox*>("brightnessSpinBox")),
          sharpnessBox(dlg.findChild<QSpinBox*>("shapnessSpinBox")),
          camera(dlg.findChild<QComboBox*>("videoInputComboBox")),
          timer(dlg.findChild<QTimer*>()) {}
    QSlider* brightness;
    QSlider* sharpness;
    QSpinBox* brightnessBox;
    QSpinBox* sharpnessBox;
    QComboBox* camera;
    QTimer* timer;
};
}  // namespace

// The dialog holds the values of the camera selected in its combo box. setPrivateData loads that
// camera's entry and getPrivateData writes it back, while the timer decides when listeners hear of
// a change.
class QuelbarColorDlgTest : public QObject {
    Q_OBJECT

private slots:
    void form() {
        quelbarColorControlDlg dlg;
        Widgets w(dlg);
        QCOMPARE(dlg.windowTitle(), QString("Color Control"));
        QCOMPARE(dlg.size(), QSize(401, 305));
        QCOMPARE(w.camera->count(), 16);
        QCOMPARE(w.brightness->maximum(), 10000);
        QCOMPARE(w.sharpness->minimum(), -128);
        QCOMPARE(w.sharpness->maximum(), 127);
        // The spin boxes only display the slider values and cannot be edited.
        for (QSpinBox* box : dlg.findChildren<QSpinBox*>()) QVERIFY(!box->isEnabled());
        // The null test comes first so that a missing timer fails the check instead of crashing.
        // The timer must repeat, as it has to keep announcing for as long as a handle is held.
        QVERIFY(w.timer && !w.timer->isSingleShot() && !w.timer->isActive());
    }

    void loadsTheSelectedCamerasEntry() {
        quelbar_all_config_arg record = colourRecord();
        quelbarColorControlDlg dlg;
        Widgets w(dlg);
        QSignalSpy camera(&dlg, &quelbarColorControlDlg::changeColorCameraChanged);
        QSignalSpy value(&dlg, &quelbarColorControlDlg::changeColorValueChanged);
        // Selecting before loading is deliberate, because setPrivateData takes the entry of the
        // camera that is selected at that moment.
        w.camera->setCurrentIndex(4);  // "Camera5"
        QCOMPARE(camera.count(), 1);
        // Choosing another camera is announced by its own signal and must not look like a colour
        // change.
        QCOMPARE(value.count(), 0);
        dlg.setPrivateData(&record);
        QCOMPARE(w.brightness->value(), 401);
        QCOMPARE(w.brightnessBox->value(), 401);
        QCOMPARE(w.sharpness->value(), -1);
        QCOMPARE(w.sharpnessBox->value(), -1);

        w.brightness->setValue(777);
        const quelbar_all_config_arg before = patternedRecord();
        quelbar_all_config_arg after = before;
        dlg.getPrivateData(&after);
        QCOMPARE(after._quelbar_color_arg[4].my_quelbar_video_color.brightness, 777);
        // Only the brightness was moved. The hue is still 100 * 4 + 4 from the loaded record, so
        // untouched values are written back as well.
        QCOMPARE(after._quelbar_color_arg[4].my_quelbar_video_color.hue, 404);
        // The permitted range starts at entry 4 and covers only its colour values. The encoder
        // channel in that entry and the other fifteen cameras must keep their pattern.
        QCOMPARE(bytesChangedOutside(before, after,
                                     {{offsetof(quelbar_all_config_arg, _quelbar_color_arg) +
                                           4 * sizeof(quelbar_color_arg) +
                                           offsetof(quelbar_color_arg, my_quelbar_video_color),
                                       sizeof(quelbar_video_color)}}),
                 QString());
    }

    // Sharpness runs from -128 to 127, so one row passes each end of the range.
    void outOfRangeValuesAreLimited_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("sliderBefore");
        QTest::addColumn<int>("shown");
        QTest::newRow("sharpness 200") << 200 << 0 << 127;
        QTest::newRow("sharpness -300") << -300 << 0 << -128;
    }
    void outOfRangeValuesAreLimited() {
        QFETCH(int, stored);
        QFETCH(int, sliderBefore);
        QFETCH(int, shown);
        quelbar_all_config_arg record = colourRecord();
        record._quelbar_color_arg[0].my_quelbar_video_color.sharpness = stored;
        quelbarColorControlDlg dlg;
        Widgets w(dlg);
        // The slider position is set before the load, so a row can also cover the case where
        // limiting leaves the slider where it was.
        w.sharpness->setValue(sliderBefore);
        dlg.setPrivateData(&record);
        QCOMPARE(w.sharpness->value(), shown);
        QCOMPARE(w.sharpnessBox->value(), shown);
        quelbar_all_config_arg back = plainRecord();
        dlg.getPrivateData(&back);
        // What is written back is the limited number, not the stored one: a record with 200 comes
        // back as 127.
        QCOMPARE(back._quelbar_color_arg[0].my_quelbar_video_color.sharpness, shown);
    }

    void defaultAnnouncesAtOnce() {
        quelbar_all_config_arg record = colourRecord();
        quelbarColorControlDlg dlg;
        Widgets w(dlg);
        dlg.setPrivateData(&record);
        QSignalSpy value(&dlg, &quelbarColorControlDlg::changeColorValueChanged);
        dlg.findChild<QPushButton*>("defaultButton")->click();
        // The button announces directly, without waiting for a timer period, and the five changed
        // values together cause one signal.
        QCOMPARE(value.count(), 1);
        quelbar_all_config_arg back = plainRecord();
        dlg.getPrivateData(&back);
        const quelbar_video_color& c = back._quelbar_color_arg[0].my_quelbar_video_color;
        QCOMPARE(c.brightness, 5000);
        QCOMPARE(c.contrast, 5000);
        QCOMPARE(c.saturation, 5000);
        QCOMPARE(c.hue, 5000);
        // Sharpness has its own default because its range ends at 127, far below the 5000 used for
        // the other four.
        QCOMPARE(c.sharpness, 50);
        QCOMPARE(w.brightnessBox->value(), 5000);
    }

    void timerAnnouncesAfterChangesUntilRelease() {
        quelbar_all_config_arg record = colourRecord();
        quelbarColorControlDlg dlg;
        Widgets w(dlg);
        dlg.setPrivateData(&record);
        // With the timer stopped, the isActive check below can only succeed because of the press.
        w.timer->stop();
        QSignalSpy value(&dlg, &quelbarColorControlDlg::changeColorValueChanged);

        // setSliderDown emits the same pressed and released signals as the mouse would.
        w.brightness->setSliderDown(true);  // handle pressed
        QVERIFY(w.timer->isActive());
        QCOMPARE(w.timer->interval(), 500);
        w.brightness->setValue(1234);
        QCOMPARE(value.count(), 0);  // a change itself only restarts the countdown
        fireTimeout(w.timer);
        fireTimeout(w.timer);
        // While the handle is held, each timeout announces again, even if the value has not moved
        // since the last one.
        QCOMPARE(value.count(), 2);
        QVERIFY(w.timer->isActive());
        w.brightness->setSliderDown(false);  // released
        // The release announces once more, so listeners get the final position without waiting out
        // the current period.
        QCOMPARE(value.count(), 3);
        QVERIFY(!w.timer->isActive());
    }

    // A keyboard step changes the value without any press or release. Nothing ends the countdown,
    // so the timer keeps announcing until some slider is released.
    void keyboardChangeRunsTimerUntilARelease() {
        quelbar_all_config_arg record = colourRecord();
        quelbarColorControlDlg dlg;
        Widgets w(dlg);
        dlg.setPrivateData(&record);
        w.timer->stop();
        w.sharpness->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QVERIFY(w.timer->isActive());
        QSignalSpy value(&dlg, &quelbarColorControlDlg::changeColorValueChanged);
        for (int i = 0; i < 3; ++i) fireTimeout(w.timer);
        QCOMPARE(value.count(), 3);
        QVERIFY(w.timer->isActive());
        // Sharpness was changed but brightness is released: the timer is shared, and a release of
        // either slider stops it.
        w.brightness->setSliderDown(true);
        w.brightness->setSliderDown(false);
        QVERIFY(!w.timer->isActive());
    }

    void realTimerAnnouncesThenStopsOnRelease() {
        quelbar_all_config_arg record = colourRecord();
        quelbarColorControlDlg dlg;
        dlg.setPrivateData(&record);
        QSignalSpy value(&dlg, &quelbarColorControlDlg::changeColorValueChanged);
        auto* hue = dlg.findChild<QSlider*>("hueSlider");
        hue->setSliderDown(true);
        hue->setValue(3000);
        QCOMPARE(value.count(), 0);
        // At 500 ms a period two announcements take about a second, and the limit leaves room for
        // a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(value.count() >= 2, 5000);
        hue->setSliderDown(false);
        // The count is taken after the release, so the signal sent by the release itself is
        // already included.
        const int afterRelease = value.count();
        // The wait spans more than two periods, so a timer that was still running would raise the
        // count.
        QTest::qWait(1200);
        QCOMPARE(value.count(), afterRelease);
    }
};

// The dialogs need a running application object, which the caller has to create before this call.
int runQuelbarColorDlgTest(int argc, char** argv) {
    QuelbarColorDlgTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quelbar_color_dlg_test.moc"
