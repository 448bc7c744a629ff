// D1 dialog: monitor 1 clamping, the cascade switch that disables monitor 2,
// and the fields each control writes.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "quelbarD1SettingDlg.h"
#include "quelbar_test_support.h"

using namespace quelbartest;

// Drives a real quelbarD1SettingDlg through its named child widgets and checks what it shows,
// stores and announces. The usual path is a record built by plainRecord, handed over with
// setPrivateData, then a control operated, then the result read back with getPrivateData while a
// QSignalSpy counts changeD1Setting. The spy is created before setPrivateData where opening has to
// stay silent, and after it where the user's edits are counted. The slots share no state, since
// each constructs its own dialog and records.
class QuelbarD1DlgTest : public QObject {
    Q_OBJECT

    static QComboBox* combo(quelbarD1SettingDlg& dlg, const char* name) {
        // The lookup goes by objectName, so the strings passed here must match the dialog's widget
        // names exactly. findChild gives null for an unknown name and the callers use the result
        // directly.
        return dlg.findChild<QComboBox*>(name);
    }

private slots:
    void form() {
        quelbarD1SettingDlg dlg;
        QCOMPARE(dlg.windowTitle(), QString("D1 Settings"));
        QCOMPARE(dlg.size(), QSize(546, 387));
        // Without a record the dialog already lists eight sources for monitor 1 and sixteen for
        // monitor 2. The cascade slot below sees the first list grow to sixteen.
        QCOMPARE(combo(dlg, "monitor1SourceComboBox")->count(), 8);
        QCOMPARE(combo(dlg, "monitor2SourceComboBox")->count(), 16);
        QCOMPARE(items(combo(dlg, "monitor2TypeComboBox")), QStringList({"CVBS+S-VIDEO", "YPbPr"}));
    }

    void openInIsolateClampsMonitor1WithoutEmit() {
        quelbar_all_config_arg record = plainRecord();
        // Row 10 does not exist in monitor 1's eight entries (0 to 7), so it has to end on 7,
        // Camera8. Row 12 fits monitor 2's sixteen entries and stays, shown as Camera13.
        record._quelbar_d1_output_arg.current_video_quelbarplus_output_channel = 10;
        record._quelbar_d1_output_arg.current_video_quelbar_output_channel = 12;
        record.video_output1_mode = 1;
        quelbarD1SettingDlg dlg;
        QSignalSpy spy(&dlg, &quelbarD1SettingDlg::changeD1Setting);
        dlg.setPrivateData(&record);
        // The clamp happens while the record is loaded, and a listener must not take that for a
        // user's edit.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(combo(dlg, "monitor1SourceComboBox")->count(), 8);
        QCOMPARE(combo(dlg, "monitor1SourceComboBox")->currentText(), QString("Camera8"));
        QCOMPARE(combo(dlg, "monitor2SourceComboBox")->currentText(), QString("Camera13"));
        QCOMPARE(combo(dlg, "monitor2TypeComboBox")->currentText(), QString("YPbPr"));
        quelbar_all_config_arg back = plainRecord();
        dlg.getPrivateData(&back);
        // The corrected 7 comes back instead of the 10 that was passed in, so opening the dialog
        // and reading it can change a record without any signal.
        QCOMPARE(back._quelbar_d1_output_arg.current_video_quelbarplus_output_channel, 7);
        QCOMPARE(back._quelbar_d1_output_arg.current_video_quelbar_output_channel, 12);
        QCOMPARE(back.video_output1_mode, 1);
    }

    void openFromCascadeToIsolateEmitsNothing() {
        quelbar_all_config_arg record = plainRecord();
        record.inter_connection_mode = EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
        quelbarD1SettingDlg dlg;
        // Created before both openings, because checking a radio button from code also emits
        // toggled. The second opening flips cascade to isolate, and that flip must not reach
        // changeD1Setting.
        QSignalSpy spy(&dlg, &quelbarD1SettingDlg::changeD1Setting);
        dlg.setPrivateData(&record);
        QVERIFY(dlg.findChild<QRadioButton*>("cascadeRadioButton")->isChecked());
        record.inter_connection_mode = EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE;
        dlg.setPrivateData(&record);
        QVERIFY(dlg.findChild<QRadioButton*>("isolateRadioButton")->isChecked());
        QCOMPARE(spy.count(), 0);
    }

    void cascadeSwitchDisablesMonitor2AndBack() {
        quelbar_all_config_arg record = plainRecord();
        record._quelbar_d1_output_arg.current_video_quelbarplus_output_channel = 5;
        quelbarD1SettingDlg dlg;
        dlg.setPrivateData(&record);
        QSignalSpy spy(&dlg, &quelbarD1SettingDlg::changeD1Setting);

        // click() acts like a user's press. It changes both radio buttons of the pair, yet the
        // dialog may announce the switch just once.
        dlg.findChild<QRadioButton*>("cascadeRadioButton")->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(combo(dlg, "monitor1SourceComboBox")->count(), 16);
        // Refilling the list from eight to sixteen entries keeps the selected row 5, and the
        // refill adds no signal of its own.
        QCOMPARE(combo(dlg, "monitor1SourceComboBox")->currentIndex(), 5);
        QVERIFY(!combo(dlg, "monitor2SourceComboBox")->isEnabled());
        QVERIFY(!combo(dlg, "monitor2TypeComboBox")->isEnabled());
        QVERIFY(combo(dlg, "monitor1TypeComboBox")->isEnabled());

        // Row 14 exists only in the cascade list, so the return to isolate has to bring it down to
        // 7, Camera8. The count goes from 2 to 3 there, so the click and the clamp share one
        // announcement.
        combo(dlg, "monitor1SourceComboBox")->setCurrentIndex(14);
        QCOMPARE(spy.count(), 2);
        dlg.findChild<QRadioButton*>("isolateRadioButton")->click();
        QCOMPARE(spy.count(), 3);
        QVERIFY(combo(dlg, "monitor2SourceComboBox")->isEnabled());
        QVERIFY(combo(dlg, "monitor2TypeComboBox")->isEnabled());
        QCOMPARE(combo(dlg, "monitor1SourceComboBox")->currentText(), QString("Camera8"));
        dlg.getPrivateData(&record);
        // The enum value is cast because QCOMPARE needs the same type on both sides and the field
        // is an int.
        QCOMPARE(record.inter_connection_mode, int(EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE));
        QCOMPARE(record._quelbar_d1_output_arg.current_video_quelbarplus_output_channel, 7);
    }

    // The index serves both as the row to select and as the value expected in the field, since
    // these four controls store their row unchanged: Camera16 is row 15 and is stored as 15.
    void editsStoreTheirFieldAndEmitOnce_data() {
        QTest::addColumn<QString>("comboName");
        QTest::addColumn<int>("index");
        QTest::newRow("monitor 2 YPbPr") << "monitor2TypeComboBox" << 1;
        QTest::newRow("monitor 1 YPbPr") << "monitor1TypeComboBox" << 1;
        QTest::newRow("monitor 2 Camera16") << "monitor2SourceComboBox" << 15;
        QTest::newRow("monitor 1 Camera3") << "monitor1SourceComboBox" << 2;
    }
    void editsStoreTheirFieldAndEmitOnce() {
        QFETCH(QString, comboName);
        QFETCH(int, index);
        quelbar_all_config_arg record = plainRecord();
        quelbarD1SettingDlg dlg;
        dlg.setPrivateData(&record);
        QSignalSpy spy(&dlg, &quelbarD1SettingDlg::changeD1Setting);
        // setCurrentIndex signals nothing when the row is already current, so the indexes in the
        // data table must differ from what plainRecord opens with. Otherwise the count below would
        // be 0.
        combo(dlg, comboName.toLatin1())->setCurrentIndex(index);
        QCOMPARE(spy.count(), 1);
        dlg.getPrivateData(&record);
        // Picks the field that belongs to the combo. Monitor 1 goes with video_output0_mode and
        // the quelbarplus channel, monitor 2 with video_output1_mode and the quelbar channel. The
        // last branch takes whatever name is left, so a new data row for another combo needs its
        // own branch here.
        const int stored =
            comboName == "monitor2TypeComboBox"   ? record.video_output1_mode
            : comboName == "monitor1TypeComboBox" ? record.video_output0_mode
            : comboName == "monitor2SourceComboBox"
                ? record._quelbar_d1_output_arg.current_video_quelbar_output_channel
                : record._quelbar_d1_output_arg.current_video_quelbarplus_output_channel;
        QCOMPARE(stored, index);
    }

    void clearDDRTogglesEmitOncePerToggle() {
        quelbar_all_config_arg record = plainRecord();
        quelbarD1SettingDlg dlg;
        dlg.setPrivateData(&record);
        QSignalSpy spy(&dlg, &quelbarD1SettingDlg::changeD1Setting);
        auto* memory = dlg.findChild<QCheckBox*>("memoryCheckBox");
        // The box starts unchecked, so three clicks give 1, 0, 1. Reading back inside the loop
        // checks the stored value after each toggle, not just the final one.
        for (int expected : {1, 0, 1}) {
            memory->click();
            dlg.getPrivateData(&record);
            QCOMPARE(record.clearDDR, expected);
        }
        QCOMPARE(spy.count(), 3);
    }

    void getPrivateDataWritesOnlyItsFields() {
        quelbar_all_config_arg source = plainRecord();
        quelbarD1SettingDlg dlg;
        dlg.setPrivateData(&source);
        const quelbar_all_config_arg before = patternedRecord();
        // A copy of the starting record, so any difference found afterwards comes from
        // getPrivateData.
        quelbar_all_config_arg after = before;
        dlg.getPrivateData(&after);
        // An empty string is the passing result. The listed fields are the ones the dialog may
        // write, so a field added to the dialog's output has to be added here too.
        QCOMPARE(bytesChangedOutside(
                     before, after,
                     {QUELBAR_FIELD(clearDDR), QUELBAR_FIELD(inter_connection_mode),
                      QUELBAR_FIELD(video_output0_mode), QUELBAR_FIELD(video_output1_mode),
                      QUELBAR_FIELD(_quelbar_d1_output_arg)}),
                 QString());
    }
};

// Called by main in quelbar_dialogs_main.cpp, which has created the QApplication that the dialogs
// need. qExec returns 0 when all passed, and main uses that as the exit status.
int runQuelbarD1DlgTest(int argc, char** argv) {
    QuelbarD1DlgTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quelbar_d1_dlg_test.moc"
