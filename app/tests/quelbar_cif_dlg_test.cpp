// Tiled CIF dialog: clamping on open, the isolate/cascade switch, and which
// record fields each control writes.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "quelbarCIFSettingDlg.h"
#include "quelbar_test_support.h"

using namespace quelbartest;

// Most tests follow one path: fill a record, load it with setPrivateData, act on a control, count
// changeCifSetting and read the result back with getPrivateData. The spy is attached after the
// first load, so that it counts only what the test itself causes.
class QuelbarCifDlgTest : public QObject {
    Q_OBJECT

    QComboBox* combo(quelbarCIFSettingDlg& dlg, const char* name) {
        return dlg.findChild<QComboBox*>(name);
    }

private slots:
    void form() {
        quelbarCIFSettingDlg dlg;
        QCOMPARE(dlg.windowTitle(), QString("TiledCIF Settings"));
        QCOMPARE(dlg.size(), QSize(546, 387));
        // The order of the items matters, because the index is what gets stored: "YPbPr" at index
        // 1 becomes video_output0_mode 1.
        QCOMPARE(items(combo(dlg, "outputTypeComboBox")), QStringList({"CVBS+S-VIDEO", "YPbPr"}));
        // Before any record is loaded the channel lists already have the eight entries of isolate
        // mode.
        QCOMPARE(combo(dlg, "leftTopComboBox")->count(), 8);
        QVERIFY(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    }

    // Isolate mode offers eight cameras, indexes 0 to 7. A stored 8 is the first value to be
    // limited and 7 the last to be kept, so these two rows pin the boundary.
    void openInIsolateClampsWithoutEmit_data() {
        QTest::addColumn<QString>("comboName");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("left-top 12") << "leftTopComboBox" << 12 << 7;
        QTest::newRow("right-top 8") << "rightTopComboBox" << 8 << 7;
        QTest::newRow("left-bottom 15") << "leftBottomComboBox" << 15 << 7;
        QTest::newRow("right-bottom 7 kept") << "rightBottomComboBox" << 7 << 7;
        QTest::newRow("left-top 2 kept") << "leftTopComboBox" << 2 << 2;
    }
    void openInIsolateClampsWithoutEmit() {
        QFETCH(QString, comboName);
        QFETCH(int, stored);
        QFETCH(int, shown);
        quelbar_all_config_arg record = plainRecord();
        record.inter_connection_mode = EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE;
        // Returning a reference lets the same helper store the test value and later read the
        // result from another record. Any name other than the first three selects the right-bottom
        // window.
        auto windowOf = [&comboName](quelbar_all_config_arg& r) -> int& {
            quelbar_tiledcif_output_arg& t = r._quelbar_tiledcif_output_arg;
            return comboName == "leftTopComboBox"      ? t.window_left_top_channel
                   : comboName == "rightTopComboBox"   ? t.window_right_top_channel
                   : comboName == "leftBottomComboBox" ? t.window_left_bottom_channel
                                                       : t.window_right_bottom_channel;
        };
        windowOf(record) = stored;

        quelbarCIFSettingDlg dlg;
        // Start from cascade so that opening also moves the radio buttons.
        quelbar_all_config_arg cascade = plainRecord();
        cascade.inter_connection_mode = EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
        dlg.setPrivateData(&cascade);
        // Attached between the two loads, the spy sees only the second one, which changes the
        // mode, shortens the lists and limits the channel.
        QSignalSpy spy(&dlg, &quelbarCIFSettingDlg::changeCifSetting);
        dlg.setPrivateData(&record);

        // Loading must stay silent even though it moves radio buttons and combo boxes; otherwise
        // merely opening the dialog would announce a setting change.
        QCOMPARE(spy.count(), 0);
        QComboBox* c = combo(dlg, comboName.toLatin1());
        QCOMPARE(c->count(), 8);
        QCOMPARE(c->currentIndex(), shown);
        QVERIFY(dlg.findChild<QRadioButton*>("isolateRadioButton")->isChecked());
        // Reading into a copy keeps the original available for the last check. For the first row
        // the copy ends with 7 while the record still holds 12.
        quelbar_all_config_arg back = record;
        dlg.getPrivateData(&back);
        QCOMPARE(windowOf(back), shown);
        QCOMPARE(windowOf(record), stored);  // opening leaves the caller's record alone
    }

    void cascadeToIsolateClampsAndEmitsOnce() {
        quelbar_all_config_arg record = plainRecord();
        record.inter_connection_mode = EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
        // Index 15 is valid only in the sixteen-entry cascade list and must drop to 7, while index
        // 4 exists in both modes and must survive the switch.
        record._quelbar_tiledcif_output_arg.window_right_bottom_channel = 15;
        record._quelbar_tiledcif_output_arg.window_left_top_channel = 4;
        quelbarCIFSettingDlg dlg;
        dlg.setPrivateData(&record);
        QCOMPARE(combo(dlg, "rightBottomComboBox")->currentText(), QString("Camera16"));
        QSignalSpy spy(&dlg, &quelbarCIFSettingDlg::changeCifSetting);

        dlg.findChild<QRadioButton*>("isolateRadioButton")->click();

        // The click changes both radio buttons, refills the lists and limits a channel, yet all of
        // this has to reach listeners as a single change.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(combo(dlg, "rightBottomComboBox")->currentText(), QString("Camera8"));
        QCOMPARE(combo(dlg, "rightBottomComboBox")->count(), 8);
        // The click changed only the dialog's own data; the record follows when it is read back
        // here.
        dlg.getPrivateData(&record);
        QCOMPARE(record.inter_connection_mode, int(EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE));
        QCOMPARE(record._quelbar_tiledcif_output_arg.window_right_bottom_channel, 7);
        QCOMPARE(record._quelbar_tiledcif_output_arg.window_left_top_channel, 4);
    }

    void isolateToCascadeKeepsCamerasAndEmitsOnce() {
        // The mode is not set here, so plainRecord has to supply isolate. If it were cascade
        // already, the click would change nothing and no signal would follow.
        quelbar_all_config_arg record = plainRecord();
        // The values stand for left top, right top, left bottom and right bottom, the order in
        // which the names are listed below. Four different numbers make a swap between windows
        // visible.
        record._quelbar_tiledcif_output_arg = {1, 3, 5, 7};
        quelbarCIFSettingDlg dlg;
        dlg.setPrivateData(&record);
        QSignalSpy spy(&dlg, &quelbarCIFSettingDlg::changeCifSetting);

        dlg.findChild<QRadioButton*>("cascadeRadioButton")->click();

        QCOMPARE(spy.count(), 1);
        const char* names[] = {"leftTopComboBox", "rightTopComboBox", "leftBottomComboBox",
                               "rightBottomComboBox"};
        const int expected[] = {1, 3, 5, 7};
        for (int i = 0; i < 4; ++i) {
            // Going from eight to sixteen entries refills each list, which could easily reset the
            // selection; the index check that follows guards against that.
            QCOMPARE(combo(dlg, names[i])->count(), 16);
            QCOMPARE(combo(dlg, names[i])->currentIndex(), expected[i]);
        }
        dlg.getPrivateData(&record);
        QCOMPARE(record.inter_connection_mode, int(EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE));
    }

    void editsStoreTheirFieldAndEmitOnce() {
        quelbar_all_config_arg record = plainRecord();
        // Cascade is needed because index 13, chosen below, does not exist in the eight-entry
        // isolate lists.
        record.inter_connection_mode = EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
        quelbarCIFSettingDlg dlg;
        dlg.setPrivateData(&record);
        QSignalSpy spy(&dlg, &quelbarCIFSettingDlg::changeCifSetting);

        // Changing the index from code still announces the edit, unlike the index changes made
        // while a record is loading.
        combo(dlg, "outputTypeComboBox")->setCurrentIndex(1);  // "YPbPr"
        QCOMPARE(spy.count(), 1);
        combo(dlg, "leftBottomComboBox")->setCurrentIndex(13);
        QCOMPARE(spy.count(), 2);
        auto* memory = dlg.findChild<QCheckBox*>("memoryCheckBox");
        memory->click();
        QCOMPARE(spy.count(), 3);
        dlg.getPrivateData(&record);
        QCOMPARE(record.video_output0_mode, 1);
        QCOMPARE(record._quelbar_tiledcif_output_arg.window_left_bottom_channel, 13);
        // The check box is stored as exactly 1 or 0, and the second click proves that clearing it
        // is written back as well.
        QCOMPARE(record.clearDDR, 1);
        memory->click();
        QCOMPARE(spy.count(), 4);
        dlg.getPrivateData(&record);
        QCOMPARE(record.clearDDR, 0);
    }

    void loadShowsNonZeroClearDDRAsChecked() {
        quelbar_all_config_arg record = plainRecord();
        // Any non-zero value has to count as set, so 9 is used where a comparison with 1 would
        // fail.
        record.clearDDR = 9;
        quelbarCIFSettingDlg dlg;
        dlg.setPrivateData(&record);
        QVERIFY(dlg.findChild<QCheckBox*>("memoryCheckBox")->isChecked());
    }

    void cascadeChannelOutOfRangeLeavesNoItemAndValue() {
        quelbar_all_config_arg record = plainRecord();
        record.inter_connection_mode = EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
        // The cascade list ends at index 15, so 20 has no item to select. In this mode the value
        // is not limited: the combo box shows nothing and the 20 comes back unchanged.
        record._quelbar_tiledcif_output_arg.window_left_top_channel = 20;
        quelbarCIFSettingDlg dlg;
        dlg.setPrivateData(&record);
        QCOMPARE(combo(dlg, "leftTopComboBox")->currentIndex(), -1);
        // Reading into a separate record shows that the 20 was held by the dialog and was not
        // simply left over in the caller's record.
        quelbar_all_config_arg back = plainRecord();
        dlg.getPrivateData(&back);
        QCOMPARE(back._quelbar_tiledcif_output_arg.window_left_top_channel, 20);
    }

    // The target starts with a byte pattern, so that stray writes show up. Only the bytes of the
    // four listed fields may differ afterwards, because the rest of the record does not belong to
    // this dialog.
    void getPrivateDataWritesOnlyItsFields() {
        quelbar_all_config_arg source = plainRecord();
        source.inter_connection_mode = EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
        source._quelbar_tiledcif_output_arg = {9, 10, 11, 12};
        quelbarCIFSettingDlg dlg;
        dlg.setPrivateData(&source);
        const quelbar_all_config_arg before = patternedRecord();
        quelbar_all_config_arg after = before;
        dlg.getPrivateData(&after);
        QCOMPARE(bytesChangedOutside(before, after,
                                     {QUELBAR_FIELD(clearDDR), QUELBAR_FIELD(inter_connection_mode),
                                      QUELBAR_FIELD(video_output0_mode),
                                      QUELBAR_FIELD(_quelbar_tiledcif_output_arg)}),
                 QString());
        // A getPrivateData that wrote nothing would also pass the byte comparison, so one real
        // value is checked too.
        QCOMPARE(after._quelbar_tiledcif_output_arg.window_right_bottom_channel, 12);
    }

    void buttonsOnlyHide() {
        quelbar_all_config_arg record = plainRecord();
        quelbarCIFSettingDlg dlg;
        dlg.setPrivateData(&record);
        for (const char* name : {"okButton", "closeButton"}) {
            // The previous pass hid the dialog, so it has to be shown again before the next button
            // can prove that it hides it.
            dlg.show();
            // A new spy for each button starts counting from zero again.
            QSignalSpy spy(&dlg, &quelbarCIFSettingDlg::changeCifSetting);
            dlg.findChild<QPushButton*>(name)->click();
            QVERIFY(!dlg.isVisible());
            QCOMPARE(spy.count(), 0);
        }
    }
};

// The test object lives only for this run, and the exit value of qExec is passed on so that the
// caller can report a failure.
int runQuelbarCifDlgTest(int argc, char** argv) {
    QuelbarCifDlgTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quelbar_cif_dlg_test.moc"
