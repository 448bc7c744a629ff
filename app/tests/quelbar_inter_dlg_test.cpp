// Interleaved dialog: the combo lists per connection and size, the stream
// lists per mode, the blanking/PLL/rate encodings, the clamps of the display
// step, the isolate range notice and the streaming lock.
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "quelbarInterSettingDlg.h"
#include "quelbar_test_support.h"

using namespace quelbartest;

namespace {

// Checks a dialog whose controls depend on one another: connection and video size decide the
// lists, the mode decides how many streams there are, and the selected port and stream decide
// which array entry the other combos show and edit. Records from interleavedRecord go in through
// setPrivateData, widgets are moved, and readBack fetches what the dialog now holds. The first
// array index is 0 for the quelbarplus combos and 1 for the quelbar ones, followed by port and,
// for sources, stream. Corrections change the stored values too, so many slots compare both the
// widget and the record.
constexpr int kIsolate = EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE;
// Both constants are int so that QCOMPARE, which needs equal types on both sides, accepts them
// against the record field and the test columns.
constexpr int kCascade = EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;

// A record whose shown values are all inside the lists.
quelbar_all_config_arg interleavedRecord(int connection, uint32_t size) {
    quelbar_all_config_arg record = plainRecord();
    record.inter_connection_mode = connection;
    quelbar_interleaved_arg& arg = record._quelbar_interleaved_arg;
    arg.interleaved_video_size = size;
    for (int p = 0; p < 4; ++p) {
        // 20 is in both blanking lists, which start at 7 for D1 and at 15 for CIF. The other
        // values also have a row: 10 is within 4 to 63, and rate 1 is the first entry, 27MHZ. A
        // value outside its list would be corrected on opening and blur what a slot checks.
        arg.interleaved_hbi[p] = 20;
        arg.interleaved_f0_vbi[p] = 10;
        arg.interleaved_output_rate[p] = 1;
    }
    // Within the PLL list of 84 to 180, at row 108 - 84 = 24.
    arg.interleaved_pll_freq = 108;
    return record;
}

// Both ends are included, so range("%d", 4, 63) gives 60 entries, and a last below first gives
// none. The format must take exactly one int.
QStringList range(const char* format, int first, int last) {
    QStringList out;
    for (int i = first; i <= last; ++i) out << QString::asprintf(format, i);
    return out;
}

// The order is the encoding: the row of a mode is the number stored in interleaved_mode. The
// dialog offers the first 4, 6, 7 or 9 of these depending on the combo, connection and size, so
// the slots compare against a prefix of this list.
const QStringList kModes = {"2 Stream Byte",  "4 Stream Byte",  "2 Stream Line",
                            "4 Stream Line",  "2 Stream Frame", "4 Stream Frame",
                            "8 Stream Frame", "9 Stream Frame", "16 Stream Frame"};

}  // namespace

// QtTest runs the private slots as tests, once per row where a slot with the same name plus _data
// exists. The helpers stay above that section so that they are not run as tests.
class QuelbarInterDlgTest : public QObject {
    Q_OBJECT

    static QComboBox* combo(quelbarInterSettingDlg& dlg, const char* name) {
        return dlg.findChild<QComboBox*>(name);
    }
    // Returns a copy, so a snapshot taken before an edit stays unchanged and can be compared with
    // a later one. The optional pointer hands out the whole record for fields outside the
    // interleaved part, such as inter_connection_mode.
    static quelbar_interleaved_arg readBack(quelbarInterSettingDlg& dlg,
                                            quelbar_all_config_arg* record = nullptr) {
        quelbar_all_config_arg back = plainRecord();
        dlg.getPrivateData(&back);
        if (record) *record = back;
        return back._quelbar_interleaved_arg;
    }

private slots:
    void fixedLists() {
        quelbarInterSettingDlg dlg;
        QCOMPARE(dlg.windowTitle(), QString("Interleaved Settings"));
        QCOMPARE(dlg.size(), QSize(546, 420));
        // Row i stands for i + 4 here and for i + 84 in the PLL list, which is what
        // controlEncodings relies on.
        QCOMPARE(items(combo(dlg, "quelbarplusVBIComboBox")), range("%d", 4, 63));
        QCOMPARE(items(combo(dlg, "quelbarplusRateComboBox")),
                 QStringList({"27MHZ", "54MHZ", "108MHZ"}));
        QCOMPARE(items(combo(dlg, "quelbarplusPLLComboBox")), range("%dM", 84, 180));
        QCOMPARE(items(combo(dlg, "videoSizeComboBox")), QStringList({"D1", "CIF"}));
        QCOMPARE(combo(dlg, "quelbarplusDVPComboBox")->count(),
                 0);  // empty until the first opening
        QCOMPARE(dlg.findChild<QPushButton*>("okButton")->text(), QString("Apply"));
    }

    // Connection alone decides ports and cameras: 4 and 8 in isolate, 2 and 16 in cascade. Size
    // alone decides the first HBI value, 7 for D1 and 15 otherwise. The mode count needs both: 6
    // in D1 for either connection, but 7 in isolate CIF and 9 in cascade CIF.
    void fillTables_data() {
        QTest::addColumn<int>("connection");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("plusPorts");
        QTest::addColumn<int>("plusModes");
        QTest::addColumn<int>("plusCameras");
        QTest::addColumn<int>("firstHbi");
        QTest::addColumn<int>("quelbarPorts");
        QTest::newRow("isolate D1") << kIsolate << 0 << 4 << 6 << 8 << 7 << 4;
        QTest::newRow("isolate CIF") << kIsolate << 1 << 4 << 7 << 8 << 15 << 4;
        QTest::newRow("cascade D1") << kCascade << 0 << 2 << 6 << 16 << 7 << 2;
        QTest::newRow("cascade CIF") << kCascade << 1 << 2 << 9 << 16 << 15 << 2;
        QTest::newRow("cascade, size 3 counts as CIF") << kCascade << 3 << 2 << 9 << 16 << 15 << 2;
    }
    void fillTables() {
        QFETCH(int, connection);
        QFETCH(int, size);
        QFETCH(int, plusPorts);
        QFETCH(int, plusModes);
        QFETCH(int, plusCameras);
        QFETCH(int, firstHbi);
        QFETCH(int, quelbarPorts);
        quelbar_all_config_arg record = interleavedRecord(connection, uint32_t(size));
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        const QStringList ports = {"DVPA", "DVPB", "DVPC", "DVPD"};
        // mid(0, n) takes the first n names, so a count of 2 leaves DVPA and DVPB.
        QCOMPARE(items(combo(dlg, "quelbarplusDVPComboBox")), ports.mid(0, plusPorts));
        QCOMPARE(items(combo(dlg, "quelbarplusModeComboBox")), kModes.mid(0, plusModes));
        QCOMPARE(items(combo(dlg, "quelbarplusSourceComboBox")), range("Camera%d", 1, plusCameras));
        // The last value is 127 in both sizes and just the start moves, so the same blanking sits
        // 8 rows lower in the CIF list than in the D1 list.
        QCOMPARE(items(combo(dlg, "quelbarplusHBIComboBox")), range("%d", firstHbi, 127));
        QCOMPARE(items(combo(dlg, "quelbarDVPComboBox")), ports.mid(0, quelbarPorts));
        // The quelbar group's modes, streams and cameras are the same in all the data rows. Of its
        // lists, the port list alone follows the connection.
        QCOMPARE(items(combo(dlg, "quelbarModeComboBox")), kModes.mid(0, 4));
        QCOMPARE(items(combo(dlg, "quelbarStreamComboBox")), QStringList({"STREAM1", "STREAM2"}));
        QCOMPARE(items(combo(dlg, "quelbarSourceComboBox")), range("Camera%d", 1, 8));
        QCOMPARE(dlg.findChild<QRadioButton*>("cascadeRadioButton")->isChecked(),
                 connection == kCascade);
    }

    // A mode inside the offered list is shown as it is, and its stream count follows. A mode past
    // the end falls back to row 0 with two streams. Mode 6, for example, is the last of the seven
    // in isolate CIF and gives eight streams, but D1 has just rows 0 to 5, so there it becomes
    // mode 0.
    void streamListPerMode_data() {
        QTest::addColumn<int>("connection");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("streams");
        QTest::addColumn<int>("shownMode");
        QTest::newRow("2 byte") << kIsolate << 0 << 0 << 2 << 0;
        QTest::newRow("4 byte") << kIsolate << 0 << 1 << 4 << 1;
        QTest::newRow("2 line") << kCascade << 0 << 2 << 2 << 2;
        QTest::newRow("4 line") << kCascade << 1 << 3 << 4 << 3;
        QTest::newRow("2 frame") << kIsolate << 1 << 4 << 2 << 4;
        QTest::newRow("4 frame") << kIsolate << 0 << 5 << 4 << 5;
        QTest::newRow("8 frame isolate CIF") << kIsolate << 1 << 6 << 8 << 6;
        QTest::newRow("8 frame cascade CIF") << kCascade << 1 << 6 << 8 << 6;
        QTest::newRow("9 frame cascade CIF") << kCascade << 1 << 7 << 9 << 7;
        QTest::newRow("16 frame cascade CIF") << kCascade << 1 << 8 << 16 << 8;
        QTest::newRow("8 frame not in D1") << kIsolate << 0 << 6 << 2 << 0;
        QTest::newRow("9 frame not in isolate CIF") << kIsolate << 1 << 7 << 2 << 0;
        QTest::newRow("16 frame not in cascade D1") << kCascade << 0 << 8 << 2 << 0;
        // Even the longest mode list ends at row 8, so 10 has no row under any connection or size.
        QTest::newRow("16-bit line mode never offered") << kCascade << 1 << 10 << 2 << 0;
        QTest::newRow("huge value") << kCascade << 1 << -1 << 2 << 0;
    }
    void streamListPerMode() {
        QFETCH(int, connection);
        QFETCH(int, size);
        QFETCH(int, mode);
        QFETCH(int, streams);
        QFETCH(int, shownMode);
        quelbar_all_config_arg record = interleavedRecord(connection, uint32_t(size));
        // The -1 of the last data row becomes 4294967295 here, so the range check in the dialog
        // has to cope with the largest unsigned value and not see it as a negative index.
        record._quelbar_interleaved_arg.interleaved_mode[0][0] = uint32_t(mode);
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        QCOMPARE(items(combo(dlg, "quelbarplusStreamComboBox")), range("STREAM%d", 1, streams));
        QCOMPARE(combo(dlg, "quelbarplusModeComboBox")->currentIndex(), shownMode);
        // The fallback is stored and not merely shown, so reading back gives the replacement mode.
        QCOMPARE(readBack(dlg).interleaved_mode[0][0], uint32_t(shownMode));
    }

    void streamBeyondNewListFallsBackToFirst() {
        quelbar_all_config_arg record = interleavedRecord(kCascade, 1);
        // Mode 8 gives sixteen streams, which makes row 12 selectable. After the switch to mode 1
        // just rows 0 to 3 remain, and the stream goes to the first row, not to the nearest one.
        record._quelbar_interleaved_arg.interleaved_mode[0][0] = 8;
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        combo(dlg, "quelbarplusStreamComboBox")->setCurrentIndex(12);
        QSignalSpy spy(&dlg, &quelbarInterSettingDlg::changeInterSetting);
        combo(dlg, "quelbarplusModeComboBox")->setCurrentIndex(1);  // 4 streams
        // Refilling the stream list also moves its selection, but the user made a single edit, so
        // a single signal is expected.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(combo(dlg, "quelbarplusStreamComboBox")->count(), 4);
        QCOMPARE(combo(dlg, "quelbarplusStreamComboBox")->currentIndex(), 0);
    }

    // Each value is the row plus the list's first value: HBI adds 7 in D1 and 15 in CIF, VBI adds
    // 4, PLL adds 84 and rate adds 1. HBI row 6 in CIF is therefore 21. The first and last rows of
    // the lists are included to catch a shift by one.
    void controlEncodings_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("comboName");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("value");
        QTest::newRow("HBI D1 first") << 0 << "quelbarplusHBIComboBox" << 0 << "hbi" << 7;
        QTest::newRow("HBI D1 last") << 0 << "quelbarplusHBIComboBox" << 120 << "hbi" << 127;
        QTest::newRow("HBI CIF first") << 1 << "quelbarplusHBIComboBox" << 0 << "hbi" << 15;
        QTest::newRow("HBI CIF") << 1 << "quelbarplusHBIComboBox" << 6 << "hbi" << 21;
        QTest::newRow("VBI 20") << 0 << "quelbarplusVBIComboBox" << 16 << "vbi" << 20;
        QTest::newRow("VBI 63") << 1 << "quelbarplusVBIComboBox" << 59 << "vbi" << 63;
        QTest::newRow("rate 27MHZ") << 0 << "quelbarplusRateComboBox" << 0 << "rate" << 1;
        QTest::newRow("rate 108MHZ") << 0 << "quelbarplusRateComboBox" << 2 << "rate" << 3;
        QTest::newRow("PLL 84M") << 0 << "quelbarplusPLLComboBox" << 0 << "pll" << 84;
        QTest::newRow("PLL 180M") << 1 << "quelbarplusPLLComboBox" << 96 << "pll" << 180;
    }
    void controlEncodings() {
        QFETCH(int, size);
        QFETCH(QString, comboName);
        QFETCH(int, index);
        QFETCH(QString, field);
        QFETCH(int, value);
        quelbar_all_config_arg record = interleavedRecord(kIsolate, uint32_t(size));
        // The base record has rate 1, which is row 0, so selecting 27MHZ would change nothing and
        // emit nothing. Rate 2 on the tested port makes both rate rows a real change, and 100 does
        // the same for the PLL rows 84 and 180.
        record._quelbar_interleaved_arg.interleaved_output_rate[2] = 2;
        record._quelbar_interleaved_arg.interleaved_pll_freq = 100;
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        // Uses a port other than the first, so an edit that wrongly goes to port 0 shows up.
        combo(dlg, "quelbarplusDVPComboBox")->setCurrentIndex(2);  // show DVPC
        // Taken after the port switch, so anything that showing DVPC changes is not blamed on the
        // edit under test.
        const quelbar_interleaved_arg before = readBack(dlg);
        QSignalSpy spy(&dlg, &quelbarInterSettingDlg::changeInterSetting);
        combo(dlg, comboName.toLatin1())->setCurrentIndex(index);
        QCOMPARE(spy.count(), 1);
        const quelbar_interleaved_arg a = readBack(dlg);
        // Only port 2 may hold the new value. The other three must equal the snapshot, which
        // catches an edit that is spread over all ports.
        for (int p = 0; p < 4; ++p) {
            const bool shown = p == 2;
            if (field == "hbi") {
                QCOMPARE(a.interleaved_hbi[p], shown ? uint32_t(value) : before.interleaved_hbi[p]);
                // The alt field must receive the same blanking as the main one, and one combo
                // edits both.
                QCOMPARE(a.interleaved_alt_hbi[p],
                         shown ? uint32_t(value) : before.interleaved_alt_hbi[p]);
            } else if (field == "vbi") {
                QCOMPARE(a.interleaved_f0_vbi[p],
                         shown ? uint32_t(value) : before.interleaved_f0_vbi[p]);
                QCOMPARE(a.interleaved_alt_f0_vbi[p],
                         shown ? uint32_t(value) : before.interleaved_alt_f0_vbi[p]);
                // F1 blanking is stored as F0 + 1. VBI 20 gives 21, and the last entry, 63, gives
                // 64, a value that the combo itself does not list.
                QCOMPARE(a.interleaved_f1_vbi[p],
                         shown ? uint32_t(value + 1) : before.interleaved_f1_vbi[p]);
                QCOMPARE(a.interleaved_alt_f1_vbi[p],
                         shown ? uint32_t(value + 1) : before.interleaved_alt_f1_vbi[p]);
            } else if (field == "rate") {
                QCOMPARE(a.interleaved_output_rate[p],
                         shown ? uint32_t(value) : before.interleaved_output_rate[p]);
            }
        }
        // There is one PLL value for all ports, so it is compared outside the port loop.
        if (field == "pll") QCOMPARE(a.interleaved_pll_freq, uint32_t(value));
    }

    void openingShowsStoredValues() {
        quelbar_all_config_arg record = interleavedRecord(kIsolate, 0);
        quelbar_interleaved_arg& arg = record._quelbar_interleaved_arg;
        arg.interleaved_hbi[0] = 10;
        arg.interleaved_f0_vbi[0] = 20;
        // Does not follow from the F0 value of 20. Opening replaces it with 20 + 1 = 21, although
        // nothing is edited and no signal is sent.
        arg.interleaved_f1_vbi[0] = 99;
        arg.interleaved_output_rate[0] = 3;
        arg.interleaved_pll_freq = 150;
        // The first index separates the two groups: 5 has to appear as Camera6 in the quelbarplus
        // combo and the 6 below as Camera7 in the quelbar one. Different values reveal a mix-up.
        arg.interleaved_channel_sel[0][0][0] = 5;
        arg.interleaved_channel_sel[1][0][0] = 6;
        arg.interleaved_mode[1][0] = 2;
        quelbarInterSettingDlg dlg;
        QSignalSpy spy(&dlg, &quelbarInterSettingDlg::changeInterSetting);
        dlg.setPrivateData(&record);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(combo(dlg, "quelbarplusHBIComboBox")->currentText(), QString("10"));
        QCOMPARE(combo(dlg, "quelbarplusVBIComboBox")->currentText(), QString("20"));
        QCOMPARE(combo(dlg, "quelbarplusRateComboBox")->currentText(), QString("108MHZ"));
        QCOMPARE(combo(dlg, "quelbarplusPLLComboBox")->currentText(), QString("150M"));
        QCOMPARE(combo(dlg, "quelbarplusSourceComboBox")->currentText(), QString("Camera6"));
        QCOMPARE(combo(dlg, "quelbarSourceComboBox")->currentText(), QString("Camera7"));
        QCOMPARE(combo(dlg, "quelbarModeComboBox")->currentText(), QString("2 Stream Line"));
        // The F1 blanking of the shown port follows F0.
        QCOMPARE(readBack(dlg).interleaved_f1_vbi[0], 21u);
    }

    void sizeSwitchCifToD1DropsFrameMode() {
        quelbar_all_config_arg record = interleavedRecord(kIsolate, 1);
        // Mode 6 exists in isolate CIF and has eight streams, which makes stream row 5 selectable
        // before the size changes.
        record._quelbar_interleaved_arg.interleaved_mode[0][0] = 6;
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        combo(dlg, "quelbarplusStreamComboBox")->setCurrentIndex(5);
        QSignalSpy spy(&dlg, &quelbarInterSettingDlg::changeInterSetting);
        // One edit passes through three lists. D1 drops mode row 6, the mode falls back to 0, that
        // mode has two streams, and row 5 falls back to 0. The listener still hears about it once,
        // after which the record has to match.
        combo(dlg, "videoSizeComboBox")->setCurrentIndex(0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(combo(dlg, "quelbarplusModeComboBox")->currentIndex(), 0);
        QCOMPARE(items(combo(dlg, "quelbarplusStreamComboBox")),
                 QStringList({"STREAM1", "STREAM2"}));
        QCOMPARE(combo(dlg, "quelbarplusStreamComboBox")->currentIndex(), 0);
        const quelbar_interleaved_arg a = readBack(dlg);
        QCOMPARE(a.interleaved_mode[0][0], 0u);
        QCOMPARE(a.interleaved_video_size, 0u);
    }

    void hbiClampedByCifKeptInD1() {
        quelbar_all_config_arg record = interleavedRecord(kIsolate, 0);
        record._quelbar_interleaved_arg.interleaved_hbi[0] = 10;
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        // The CIF list starts at 15, so the stored 10 has no row and is raised to the first one.
        // The main and alt fields are both rewritten.
        combo(dlg, "videoSizeComboBox")->setCurrentIndex(1);
        QCOMPARE(combo(dlg, "quelbarplusHBIComboBox")->currentText(), QString("15"));
        QCOMPARE(readBack(dlg).interleaved_hbi[0], 15u);
        QCOMPARE(readBack(dlg).interleaved_alt_hbi[0], 15u);
        // Going back to D1 does not bring the 10 back. 15 is valid in D1 as well, so it stays and
        // moves to row 15 - 7 = 8.
        combo(dlg, "videoSizeComboBox")->setCurrentIndex(0);
        QCOMPARE(combo(dlg, "quelbarplusHBIComboBox")->currentIndex(), 8);
        QCOMPARE(readBack(dlg).interleaved_hbi[0], 15u);
    }

    void cascadeMovesPortsAboveDVPB() {
        quelbar_all_config_arg record = interleavedRecord(kIsolate, 0);
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        // DVPC and DVPD are valid in isolate but missing from cascade's two-port list, so both
        // groups have to move their selection.
        combo(dlg, "quelbarplusDVPComboBox")->setCurrentIndex(2);
        combo(dlg, "quelbarDVPComboBox")->setCurrentIndex(3);
        QSignalSpy spy(&dlg, &quelbarInterSettingDlg::changeInterSetting);
        dlg.findChild<QRadioButton*>("cascadeRadioButton")->click();
        QCOMPARE(spy.count(), 0);  // the switch itself is announced by the next change or Apply
        // Both ports go to the last one that is left, DVPB, not to the first row as modes and
        // streams do.
        QCOMPARE(combo(dlg, "quelbarplusDVPComboBox")->currentText(), QString("DVPB"));
        QCOMPARE(combo(dlg, "quelbarDVPComboBox")->currentText(), QString("DVPB"));
        // Edits now land on port 1.
        combo(dlg, "quelbarplusRateComboBox")->setCurrentIndex(2);
        // Row 2 of the rate list is stored as 3, on the port that is now shown. DVPC, which was
        // shown before the switch, keeps its rate of 1, so no edit may go to the old port index.
        QCOMPARE(readBack(dlg).interleaved_output_rate[1], 3u);
        QCOMPARE(readBack(dlg).interleaved_output_rate[2], 1u);
        quelbar_all_config_arg back;
        readBack(dlg, &back);
        QCOMPARE(back.inter_connection_mode, kCascade);
    }

    void isolateNoticeOnceForOtherEntries() {
        quelbar_all_config_arg record = interleavedRecord(kCascade, 0);
        quelbar_interleaved_arg& arg = record._quelbar_interleaved_arg;
        // Valid among cascade's sixteen cameras but past isolate's eight, so it becomes 7,
        // Camera8.
        arg.interleaved_channel_sel[0][0][0] = 11;  // shown: Camera12
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        QCOMPARE(combo(dlg, "quelbarplusSourceComboBox")->currentText(), QString("Camera12"));
        {
            // The catcher is created before the click so that a notice raised inside click() is
            // recorded. Its own block keeps the texts of the separate switches apart.
            MessageBoxCatcher catcher;
            dlg.findChild<QRadioButton*>("isolateRadioButton")->click();
            QCOMPARE(catcher.texts.size(), 0);  // the shown entry is corrected silently
        }
        QCOMPARE(combo(dlg, "quelbarplusSourceComboBox")->currentText(), QString("Camera8"));
        QCOMPARE(readBack(dlg).interleaved_channel_sel[0][0][0], 7u);

        // Entries that are not shown: one notice for all of them.
        dlg.findChild<QRadioButton*>("cascadeRadioButton")->click();
        combo(dlg, "quelbarplusSourceComboBox")->setCurrentIndex(13);
        combo(dlg, "quelbarplusStreamComboBox")->setCurrentIndex(1);
        combo(dlg, "quelbarplusSourceComboBox")->setCurrentIndex(15);
        combo(dlg, "quelbarplusDVPComboBox")->setCurrentIndex(1);
        combo(dlg, "quelbarplusSourceComboBox")->setCurrentIndex(9);
        combo(dlg, "quelbarplusDVPComboBox")->setCurrentIndex(0);  // shown again: port 0 stream 1
        {
            MessageBoxCatcher catcher;
            dlg.findChild<QRadioButton*>("isolateRadioButton")->click();
            // Returning to port 0 left stream 1 on display, so its 15 is corrected without a word.
            // The 13 and the 9 are hidden, and these two share one notice.
            QCOMPARE(catcher.texts.size(), 1);
            QCOMPARE(catcher.titles.at(0), QString("QMessageBox::information()"));
            QCOMPARE(catcher.texts.at(0),
                     QString("The video sources are out of the range for isolate mode(The camera "
                             "must be from "
                             "camera1 to camera8), they have been set to camera8 by default."));
        }
        const quelbar_interleaved_arg a = readBack(dlg);
        QCOMPARE(a.interleaved_channel_sel[0][0][0], 7u);
        QCOMPARE(a.interleaved_channel_sel[0][0][1], 7u);
        QCOMPARE(a.interleaved_channel_sel[0][1][1], 7u);  // port 1 kept stream 1 when it was shown
        {
            MessageBoxCatcher catcher;
            dlg.findChild<QRadioButton*>("cascadeRadioButton")->click();
            // Lets the event loop run for a moment, so a notice that came late would be caught as
            // well. Going to cascade widens the camera range, which leaves nothing to correct.
            QTest::qWait(50);
            QCOMPARE(catcher.texts.size(), 0);
        }
    }

    void isolateCheckCoversEveryQuelbarplusPort() {
        quelbar_all_config_arg record = interleavedRecord(kCascade, 1);
        quelbar_interleaved_arg& arg = record._quelbar_interleaved_arg;
        // Cascade offers just DVPA and DVPB, but entries of ports 2 and 3 are still stored and
        // become selectable in isolate, so the check has to reach them. Stream index 7 is the last
        // one that isolate's longest stream list can show.
        arg.interleaved_channel_sel[0][3][7] = 14;
        // 8 is the lowest camera index outside isolate's range of 0 to 7.
        arg.interleaved_channel_sel[0][2][0] = 8;
        arg.interleaved_channel_sel[0][1][12] = 13;  // beyond any isolate stream list
        arg.interleaved_channel_sel[1][3][0] = 5;
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        MessageBoxCatcher catcher;
        dlg.findChild<QRadioButton*>("isolateRadioButton")->click();
        QCOMPARE(catcher.texts.size(), 1);
        const quelbar_interleaved_arg a = readBack(dlg);
        QCOMPARE(a.interleaved_channel_sel[0][3][7], 7u);
        QCOMPARE(a.interleaved_channel_sel[0][2][0], 7u);
        // Stream index 12 is past the eight streams isolate can show, so its 13 is left alone even
        // though it is out of range for a camera there. The 5 below is within range and stays as
        // well.
        QCOMPARE(a.interleaved_channel_sel[0][1][12], 13u);
        QCOMPARE(a.interleaved_channel_sel[1][3][0], 5u);
    }

    void sourceAndModeEditsLandOnShownEntry() {
        quelbar_all_config_arg record = interleavedRecord(kCascade, 1);
        // Gives port 1 sixteen streams. With a two-stream mode, stream row 9 used below would not
        // exist.
        record._quelbar_interleaved_arg.interleaved_mode[0][1] = 8;
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        combo(dlg, "quelbarplusDVPComboBox")->setCurrentIndex(1);
        combo(dlg, "quelbarplusStreamComboBox")->setCurrentIndex(9);
        combo(dlg, "quelbarDVPComboBox")->setCurrentIndex(1);
        combo(dlg, "quelbarStreamComboBox")->setCurrentIndex(1);
        QSignalSpy spy(&dlg, &quelbarInterSettingDlg::changeInterSetting);
        QCOMPARE(spy.count(), 0);  // port and stream choices only show
        // The selected rows are the array indexes: port 1 and stream 9 make this edit go to
        // [0][1][9], and the quelbar source goes to [1][1][1]. Three edits give three signals.
        combo(dlg, "quelbarplusSourceComboBox")->setCurrentIndex(14);
        combo(dlg, "quelbarSourceComboBox")->setCurrentIndex(6);
        combo(dlg, "quelbarModeComboBox")->setCurrentIndex(3);
        QCOMPARE(spy.count(), 3);
        const quelbar_interleaved_arg a = readBack(dlg);
        QCOMPARE(a.interleaved_channel_sel[0][1][9], 14u);
        QCOMPARE(a.interleaved_channel_sel[1][1][1], 6u);
        // A mode belongs to a port and has no stream index, so it applies to both quelbar streams
        // of port 1, while port 0 keeps its mode 0.
        QCOMPARE(a.interleaved_mode[1][1], 3u);
        QCOMPARE(a.interleaved_mode[1][0], 0u);
    }

    // The quelbar group corrects differently from the quelbarplus one. A mode past its four rows
    // goes to the last row, so 7 becomes 3, where quelbarplus would fall back to 0. For source 12
    // the outcome depends on connection and size: isolate stores 7, cascade D1 keeps 12, and
    // cascade CIF stores 0.
    void quelbarModeAndSourceClamps_data() {
        QTest::addColumn<int>("connection");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("shownMode");
        QTest::addColumn<int>("storedSource");
        QTest::addColumn<int>("shownSource");
        QTest::newRow("mode 7 shown as 4 Stream Line") << kIsolate << 0 << 7 << 3 << 3 << 3 << 3;
        QTest::newRow("isolate source 12") << kIsolate << 1 << 0 << 12 << 0 << 7 << 7;
        // The combo lists just Camera1 to Camera8, so a kept 12 has no row and the combo shows no
        // selection, which Qt reports as -1.
        QTest::newRow("cascade D1 source 12 kept") << kCascade << 0 << 1 << 12 << 1 << 12 << -1;
        QTest::newRow("cascade CIF source 12 to first") << kCascade << 1 << 2 << 12 << 2 << 0 << 0;
    }
    void quelbarModeAndSourceClamps() {
        QFETCH(int, connection);
        QFETCH(int, size);
        QFETCH(int, mode);
        QFETCH(int, source);
        QFETCH(int, shownMode);
        QFETCH(int, storedSource);
        QFETCH(int, shownSource);
        quelbar_all_config_arg record = interleavedRecord(connection, uint32_t(size));
        record._quelbar_interleaved_arg.interleaved_mode[1][0] = uint32_t(mode);
        record._quelbar_interleaved_arg.interleaved_channel_sel[1][0][0] = uint32_t(source);
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        QCOMPARE(combo(dlg, "quelbarModeComboBox")->currentIndex(), shownMode);
        QCOMPARE(combo(dlg, "quelbarSourceComboBox")->currentIndex(), shownSource);
        const quelbar_interleaved_arg a = readBack(dlg);
        // The mode correction is stored as well as shown. The source, by contrast, may be stored
        // without being shown, which is why the table has a separate column for each.
        QCOMPARE(a.interleaved_mode[1][0], uint32_t(shownMode));
        QCOMPARE(a.interleaved_channel_sel[1][0][0], uint32_t(storedSource));
    }

    void cascadeSourceAbove15BecomesFirst() {
        quelbar_all_config_arg record = interleavedRecord(kCascade, 0);
        // Past cascade's last camera index of 15, so it becomes 0. Cascade goes back to the first
        // camera where isolate would take its last one, so the two corrections are not
        // interchangeable.
        record._quelbar_interleaved_arg.interleaved_channel_sel[0][0][0] = 40;
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        QCOMPARE(combo(dlg, "quelbarplusSourceComboBox")->currentText(), QString("Camera1"));
        QCOMPARE(readBack(dlg).interleaved_channel_sel[0][0][0], 0u);
    }

    void streamingLocksThreeControls() {
        quelbar_all_config_arg record = interleavedRecord(kIsolate, 0);
        quelbarInterSettingDlg dlg;
        // The flag is set before the record is loaded, and the enabled states are looked at after
        // loading. The second half of the slot keeps the same order when it unlocks.
        dlg.setStartFlag(true);
        dlg.setPrivateData(&record);
        const char* locked[] = {"quelbarplusRateComboBox", "quelbarplusModeComboBox",
                                "videoSizeComboBox"};
        for (const char* name : locked) QVERIFY2(!combo(dlg, name)->isEnabled(), name);
        // Goes through all combos instead of a fixed list, so a combo added later is expected to
        // stay enabled unless its name joins the locked ones.
        for (QComboBox* c : dlg.findChildren<QComboBox*>()) {
            if (!QStringList({locked[0], locked[1], locked[2]}).contains(c->objectName()))
                QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
        }
        QVERIFY(dlg.findChild<QRadioButton*>("cascadeRadioButton")->isEnabled());
        dlg.setStartFlag(false);
        dlg.setPrivateData(&record);
        // The same dialog object is reused, so this shows that the lock is lifted again and not
        // just absent from a fresh dialog.
        for (const char* name : locked) QVERIFY2(combo(dlg, name)->isEnabled(), name);
    }

    void applyAnnouncesAndCarriesTheRest() {
        quelbar_all_config_arg record = interleavedRecord(kCascade, 1);
        // The next three values are not set through any widget here. The dialog has to keep them
        // from the loaded record and hand them back, or applying a change would wipe them.
        record._quelbar_interleaved_arg.chip_rev = 0x1234;
        record._quelbar_interleaved_arg.interleaved_channel_use_alt[1][2][3] = 1;
        record._quelbar_interleaved_arg.interleaved_video_alt_size = 4;
        quelbarInterSettingDlg dlg;
        QSignalSpy spy(&dlg, &quelbarInterSettingDlg::changeInterSetting);
        dlg.setPrivateData(&record);
        QCOMPARE(spy.count(), 0);
        // Apply announces even when nothing was edited. A connection switch depends on this, since
        // it sends no signal of its own.
        dlg.findChild<QPushButton*>("okButton")->click();
        QCOMPARE(spy.count(), 1);

        const quelbar_all_config_arg before = patternedRecord();
        quelbar_all_config_arg after = before;
        dlg.getPrivateData(&after);
        // The whole interleaved part is exempt because the dialog writes it from its own copy. The
        // three checks that follow make sure that this copy carries the loaded values and not
        // those of the patterned record.
        QCOMPARE(bytesChangedOutside(before, after,
                                     {QUELBAR_FIELD(inter_connection_mode),
                                      QUELBAR_FIELD(_quelbar_interleaved_arg)}),
                 QString());
        QCOMPARE(after._quelbar_interleaved_arg.chip_rev, 0x1234u);
        QCOMPARE(after._quelbar_interleaved_arg.interleaved_channel_use_alt[1][2][3], 1u);
        QCOMPARE(after._quelbar_interleaved_arg.interleaved_video_alt_size, 4u);
    }

    void portsAndStreamsSurviveReopening() {
        quelbar_all_config_arg record = interleavedRecord(kIsolate, 0);
        // Four streams on port 3 make stream row 2 selectable. The default two-stream list would
        // end at row 1.
        record._quelbar_interleaved_arg.interleaved_mode[0][3] = 1;
        quelbarInterSettingDlg dlg;
        dlg.setPrivateData(&record);
        combo(dlg, "quelbarplusDVPComboBox")->setCurrentIndex(3);
        combo(dlg, "quelbarplusStreamComboBox")->setCurrentIndex(2);
        dlg.findChild<QPushButton*>("closeButton")->click();
        // The same record is loaded again, so port 3 and stream 2 must come from the dialog's own
        // state. They can stay because the lists for this record still contain both rows.
        dlg.setPrivateData(&record);
        QCOMPARE(combo(dlg, "quelbarplusDVPComboBox")->currentIndex(), 3);
        QCOMPARE(combo(dlg, "quelbarplusStreamComboBox")->currentIndex(), 2);
    }
};

// Reached through main's "inter" entry. The test object lives on the stack until qExec has run all
// slots.
int runQuelbarInterDlgTest(int argc, char** argv) {
    QuelbarInterDlgTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quelbar_inter_dlg_test.moc"
