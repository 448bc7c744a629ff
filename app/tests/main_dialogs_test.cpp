// The camera setup dialog (bit lists, pass-through requests of the Wumbel
// board) and the colour control dialog (node choice, V4L2 control traffic)
// against the simulated driver.
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "cameradlg.h"
#include "colorcontroldlg.h"
#include "main_support.h"

using maintest::MessageBoxHand;
using maintest::SimBoard;

namespace {

// Looks through the whole tree of descendants, so the name alone is enough however deeply the form
// nests the widget. A wrong name or type ends the program through qFatal, which is why callers use
// the result without a null check.
template <typename T>
T* child(QWidget* dialog, const QString& name) {
    T* widget = dialog->findChild<T*>(name);
    if (!widget) qFatal("no widget %s", qPrintable(name));
    return widget;
}

// Takes the same board names that SimBoard is given, so one data column can drive both the
// simulator and the dialog. A name outside the table yields UNKNOWN_BOARD_TYPE rather than an
// error, so a misspelt row shows up as a wrong dialog shape.
BoardType boardTypeOf(const QString& board) {
    static const QHash<QString, BoardType> types = {{"drissa", Drissa_EVK},
                                                    {"wumbel", Drissa_Wumbel},
                                                    {"torvicplus", Torvic_Plus_EVK},
                                                    {"torvic", Torvic_EVK},
                                                    {"quelbarplus", Qeulbarplus_EVK}};
    return types.value(board, UNKNOWN_BOARD_TYPE);
}

// Records the order in which the dialog's two signals arrive.
struct SignalOrder {
    // Construct it after the dialog, so that signals from construction stay out of the list. The
    // lambdas capture this and have no context object: the connections last as long as the dialog,
    // and the recorder must stay at its address while signals can still arrive.
    QStringList seen;
    explicit SignalOrder(CameraDlg* dlg) {
        QObject::connect(dlg, &CameraDlg::selectedCamerasChanging, [this] { seen << "changing"; });
        QObject::connect(dlg, &CameraDlg::selectedCamerasChanged, [this] { seen << "changed"; });
    }
};

// Clicks a button where a user would: on a radio or check box that is its
// indicator, since the rest of the widget's rectangle does not react.
void click(QWidget* button) {
    // The point lies 6 pixels from the left edge at half height: a button 20 pixels high is hit at
    // (6, 10). A push button reacts there too, so one helper serves the three kinds of button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Compared as a complete list, so a test passes when both signals arrive exactly once and in this
// order. A repeated or swapped signal fails.
const QStringList kBothSignals = {"changing", "changed"};

// The four control writes expected for the default values, in the order brightness, contrast,
// saturation, hue. trafficMatches compares by position, so this order is part of the expectation.
QStringList defaultsOn(const QString& node) {
    return {node + " VIDIOC_S_CTRL id=0x980900 value=6200",
            node + " VIDIOC_S_CTRL id=0x980901 value=5000",
            node + " VIDIOC_S_CTRL id=0x980902 value=5000",
            node + " VIDIOC_S_CTRL id=0x980903 value=5000"};
}

}  // namespace

// QtTest runs the private slots in the order of declaration and feeds a test from the slot of the
// same name ending in _data. The tests construct SimBoard before the dialog: the simulated board
// must be in place when the dialog's constructor runs, and with reverse destruction it also
// outlasts the dialog.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void cameraShape_data();
    void cameraShape();
    void cameraBitLists_data();
    void cameraBitLists();
    void wumbelPassThrough_data();
    void wumbelPassThrough();
    void wumbelFailures();
    void enableAllCameras();
    void colourNodeChoice_data();
    void colourNodeChoice();
    void colourApplyAndWidgets();
    void colourReadsCameraValues();
    void colourDefaultKeepsPreviousCard();
    void colourMissingNode();
};

void DialogsTest::cameraShape_data() {
    QTest::addColumn<QString>("board");
    // List the frames in the order in which cameraShape() looks them up, since the two lists are
    // compared element by element.
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("input1Shown");

    QTest::newRow("drissa") << "drissa" << QStringList{"drissaFrame", "enableAllCamCheckBox"}
                            << true;
    // The third Wumbel frame, wumbelFrame, is missing here because the dialog starts in D1 mode;
    // wumbelPassThrough() checks that it appears in CIF mode.
    QTest::newRow("wumbel") << "wumbel" << QStringList{"passThruFrame", "d1PassThruFrame"} << true;
    QTest::newRow("torvic plus") << "torvicplus"
                                 << QStringList{"drissaFrame", "enableAllCamCheckBox"} << false;
    QTest::newRow("torvic") << "torvic" << QStringList{"drissaFrame", "enableAllCamCheckBox"}
                            << false;
    QTest::newRow("quelbar+") << "quelbarplus" << QStringList{"drissaFrame"} << true;
}

void DialogsTest::cameraShape() {
    QFETCH(QString, board);
    QFETCH(QStringList, shown);
    QFETCH(bool, input1Shown);

    SimBoard sim(board);
    MessageBoxHand hand;
    CameraDlg dlg(nullptr, boardTypeOf(board));
    QStringList gotShown;
    for (const char* name : {"drissaFrame", "wumbelFrame", "passThruFrame", "d1PassThruFrame",
                             "enableAllCamCheckBox"}) {
        // The dialog is not shown in this test, so isVisible() would be false for each widget.
        // isHidden() reports what the dialog itself has hidden, whether or not its window is on
        // screen.
        if (!child<QWidget>(&dlg, name)->isHidden()) gotShown << name;
    }
    QCOMPARE(gotShown, shown);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(!child<QWidget>(&dlg, QStringLiteral("vid%1input1radioButton").arg(i))->isHidden(),
                 input1Shown);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Camera Settings"));
    QCOMPARE(dlg.size(), QSize(391, 434));
    // The initial selection is what the preview shows before any Apply.
    QCOMPARE(dlg.getCameraList(), board == "wumbel" ? 0x4000 : 1);
    QCOMPARE(dlg.getNumCamerasSelected(), 1);
    QCOMPARE(dlg.getPassThruMode(), board == "wumbel" ? int(D1PassThruMode) : int(Disabled));
    QCOMPARE(hand.texts(), QStringList());
}

// Expected lists follow from bit 2 * (camera - 1) + input, with cameras counted from 1 as in the
// "cameras" column. The card is a separate result and does not move the bits.
void DialogsTest::cameraBitLists_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("cameras");  // "camera:input" the user ticks, camera 1 untick first
    QTest::addColumn<bool>("card2");
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("count");

    // Camera 2 on input 1 sets bit 2 * 1 + 1 = 3 (0x08), camera 4 on input 0 sets bit 2 * 3 = 6
    // (0x40); together they make 0x48.
    QTest::newRow("camera 2 input 1, camera 4 input 0") << "drissa"
                                                        << "2:1 4:0" << false << 0x48 << 2;
    // An empty selection is valid: Apply stores 0 and still sends both signals.
    QTest::newRow("no camera") << "drissa"
                               << "" << false << 0 << 0;
    // Input 1 uses the odd bits 1, 3, 5 and so on up to 15, which gives 0xAAAA.
    QTest::newRow("all eight from input 1")
        << "drissa"
        << "1:1 2:1 3:1 4:1 5:1 6:1 7:1 8:1" << false << 0xAAAA << 8;
    // Bit 14 again, the same value camera 8 would have on card 1; the card choice shows in
    // getSelectedCard() instead.
    QTest::newRow("card 2") << "drissa"
                            << "8:0" << true << 0x4000 << 1;
    // On the Torvic boards the Input 1 radios are hidden: every camera is input 0.
    QTest::newRow("torvic: cameras 2 and 4") << "torvic"
                                             << "2:1 4:0" << false << 0x44 << 2;
    // The requested input 1 is skipped because its radio is hidden, so the bits are 0 and 8: 0x001
    // + 0x100 = 0x101.
    QTest::newRow("torvic plus: cameras 1 and 5") << "torvicplus"
                                                  << "1:1 5:1" << false << 0x101 << 2;
    // Camera 2 is ticked, yet list and count are both expected to be 0, while the two signals
    // still go out.
    QTest::newRow("quelbar+ collects nothing") << "quelbarplus"
                                               << "2:0" << false << 0 << 0;
}

void DialogsTest::cameraBitLists() {
    QFETCH(QString, board);
    QFETCH(QString, cameras);
    QFETCH(bool, card2);
    QFETCH(int, list);
    QFETCH(int, count);

    SimBoard sim(board);
    CameraDlg dlg(nullptr, boardTypeOf(board));
    SignalOrder order(&dlg);
    // Drops whatever construction sent, so the closing check on requests covers the clicks and
    // Apply alone.
    sim.clearLog();

    // Camera 1 starts ticked and a click toggles. Without this step a row that names camera 1
    // would untick it, and the other rows would carry an extra bit.
    child<QCheckBox>(&dlg, "vid0CheckBox")->setChecked(false);
    for (const QString& pick : cameras.split(' ', Qt::SkipEmptyParts)) {
        // The rows count cameras from 1 and the widget names from 0: "2:1" ticks vid1CheckBox and
        // then aims at vid1input1radioButton.
        const int camera = pick.section(':', 0, 0).toInt() - 1;
        const int input = pick.section(':', 1, 1).toInt();
        click(child<QCheckBox>(&dlg, QStringLiteral("vid%1CheckBox").arg(camera)));
        auto* radio = child<QRadioButton>(
            &dlg, QStringLiteral("vid%1input%2radioButton").arg(camera).arg(input));
        if (!radio->isHidden())  // a user cannot reach a hidden radio
            click(radio);
    }
    if (card2) click(child<QRadioButton>(&dlg, "card2RadioButton"));
    click(child<QPushButton>(&dlg, "applyButton"));

    QCOMPARE(dlg.getCameraList(), list);
    QCOMPARE(dlg.getNumCamerasSelected(), count);
    QCOMPARE(dlg.getSelectedCard(), card2 ? 1 : 0);
    QCOMPARE(order.seen, kBothSignals);
    // requests() leaves out open and close lines, so this says that no control request was sent;
    // it does not rule out that a node was opened.
    QCOMPARE(sim.requests(), QStringList());
}

// "state" holds extra lines for the simulator and "clicks" the widgets to press, in that order.
// "mode", "messages" and the frames are checked before Apply; "traffic", "list", "count" and
// "d1Camera" after it. Mode 1 goes with the D1 request, 2 with the CIF request and 0 with
// pass-through switched off.
void DialogsTest::wumbelPassThrough_data() {
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("d1Camera");
    QTest::addColumn<QStringList>("traffic");
    QTest::addColumn<QStringList>("messages");

    const QString hint =
        "To be able to see the video,\n please make sure that the plexo-app is running!\n";
    // The radios count from 0, so vid4RadioButton is camera 5, and the same 4 is expected in
    // channel_select and in d1Camera. The camera list stays at 0x4000 whichever camera is passed
    // through.
    QTest::newRow("D1 of camera 5") << QStringList() << QStringList{"vid4RadioButton"} << 0x4000 << 1 << 1 << 4
                                    << QStringList{"/dev/vq3310-ioctl1 VQ3310_IOC_SET_D1_PASSTHRU channel_select=4 "
                                                   "register_value=0x1"}
                                    << QStringList();
    // In CIF mode channel_select names a group of four and not a camera: 1 for the last four, 0
    // for the first four as in the next row.
    QTest::newRow("8 CIF, last four") << QStringList() << QStringList{"cifRadioButton", "lastFourRadioButton"} << 0x4000
                                      << 1 << 2 << 0
                                      << QStringList{"/dev/vq3310-ioctl1 VQ3310_IOC_SET_CIF_PASSTHRU channel_select=1 "
                                                     "register_value=0x0"}
                                      << QStringList();
    QTest::newRow("8 CIF, first four") << QStringList() << QStringList{"cifRadioButton"} << 0x4000 << 1 << 2 << 0
                                       << QStringList{"/dev/vq3310-ioctl1 VQ3310_IOC_SET_CIF_PASSTHRU channel_select=0 "
                                                      "register_value=0x0"}
                                       << QStringList();
    // The second card changes the node, from /dev/vq3310-ioctl1 to /dev/vq3310-ioctl2, and leaves
    // the request fields as they are. The simulator needs "board_cards 2" for that node to exist.
    QTest::newRow("8 CIF, last four, card 2")
        << QStringList{"board_cards 2"} << QStringList{"card2RadioButton", "cifRadioButton", "lastFourRadioButton"}
        << 0x4000 << 1 << 2 << 0
        << QStringList{"/dev/vq3310-ioctl2 VQ3310_IOC_SET_CIF_PASSTHRU channel_select=1 register_value=0x0"}
        << QStringList();
    // Without pass-through the list is 0x1540, that is bits 6, 8, 10 and 12: cameras 4 to 7 on
    // input 0, hence the count of 4. Apply then sends no request, and the hint is the visible
    // effect of the click.
    QTest::newRow("pass-through off")
        << QStringList() << QStringList{"passThruModeCheckBox"} << 0x1540 << 4 << 0 << 0
        << QStringList() << QStringList{hint};
}

void DialogsTest::wumbelPassThrough() {
    QFETCH(QStringList, state);
    QFETCH(QStringList, clicks);
    QFETCH(int, list);
    QFETCH(int, count);
    QFETCH(int, mode);
    QFETCH(int, d1Camera);
    QFETCH(QStringList, traffic);
    QFETCH(QStringList, messages);

    SimBoard sim("wumbel", state);
    MessageBoxHand hand;
    CameraDlg dlg(nullptr, Drissa_Wumbel);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QString why;
    // This request was sent before any click, while the dialog was built or first shown: D1
    // pass-through of camera 1 on card 1.
    QVERIFY2(
        maintest::trafficMatches(
            sim.requests(),
            {"/dev/vq3310-ioctl1 VQ3310_IOC_SET_D1_PASSTHRU channel_select=0 register_value=0x1"},
            &why),
        qPrintable(why));
    // The start-up request has been checked and would otherwise be counted among those of the
    // clicks. The recorder is attached at this point for the same reason.
    sim.clearLog();
    SignalOrder order(&dlg);

    for (const QString& name : clicks) click(child<QWidget>(&dlg, name));
    // The pass-through display follows the controls before Apply, and the
    // hint comes at once; nothing reaches the driver yet.
    QCOMPARE(dlg.getPassThruMode(), mode);
    // No event loop runs between the clicks and this line, so the hint box must already have been
    // answered by the hand's timer while the click was being handled. Without the hand, a box that
    // waits for its answer would hang the test.
    QCOMPARE(hand.texts(), messages);
    // The two frames exclude each other, and in mode 0 both are hidden.
    QCOMPARE(!child<QWidget>(&dlg, "d1PassThruFrame")->isHidden(), mode == D1PassThruMode);
    QCOMPARE(!child<QWidget>(&dlg, "wumbelFrame")->isHidden(), mode == CifPassThruMode);
    QCOMPARE(sim.requests(), QStringList());

    click(child<QPushButton>(&dlg, "applyButton"));
    QVERIFY2(maintest::trafficMatches(sim.requests(), traffic, &why), qPrintable(why));
    QCOMPARE(dlg.getCameraList(), list);
    QCOMPARE(dlg.getNumCamerasSelected(), count);
    QCOMPARE(dlg.getD1PassThruModeSelectedCam(), d1Camera);
    QCOMPARE(order.seen, kBothSignals);
}

// Covers two failures that the dialog treats differently: a request that fails after the node has
// opened, and a node that does not open. The faults are set after construction, so the request
// sent at start-up is not affected.
void DialogsTest::wumbelFailures() {
    SimBoard sim("wumbel");
    MessageBoxHand hand;
    CameraDlg dlg(nullptr, Drissa_Wumbel);

    // A failing request is only printed.
    QVERIFY(sim.tool({"set", "fault", "VQ3310_IOC_SET_D1_PASSTHRU", "fail"}));
    {
        // The inner block limits the capture to this one Apply. text() also puts the real stdout
        // back, so later test output is not swallowed.
        maintest::StdoutCapture out;
        dlg.applyCameraSetup();
        QCOMPARE(out.text(), QStringLiteral("Error: ioctl FAILED!\n"));
    }
    QCOMPARE(hand.texts(), QStringList());

    // A node that does not open is reported; the selection is still stored
    // and both signals still go out.
    QVERIFY(sim.tool({"set", "fault", "open@/dev/vq3310-ioctl1", "fail"}));
    SignalOrder order(&dlg);
    // setChecked() is enough here because applyCameraSetup() is called directly; the dialog is not
    // shown in this test.
    child<QRadioButton>(&dlg, "vid6RadioButton")->setChecked(true);
    dlg.applyCameraSetup();
    QCOMPARE(hand.texts(), QStringList{"Error: cannot open device file!\n"});
    QCOMPARE(hand.boxes()[0].title, QString(maintest::kInfoTitle));
    QCOMPARE(dlg.getCameraList(), 0x4000);
    // The new camera is kept although the driver did not receive it, so dialog and board may
    // differ after a failed open.
    QCOMPARE(dlg.getD1PassThruModeSelectedCam(), 6);
    QCOMPARE(order.seen, kBothSignals);
}

// The box works in both directions and keeps no memory of the earlier choice: camera 1 is ticked
// at the start, yet after the second click it is off like the others, and the applied list is 0.
void DialogsTest::enableAllCameras() {
    SimBoard sim("drissa");
    CameraDlg dlg(nullptr, Drissa_EVK);
    auto* all = child<QCheckBox>(&dlg, "enableAllCamCheckBox");
    click(all);
    for (int i = 0; i < 8; ++i)
        QVERIFY(child<QCheckBox>(&dlg, QStringLiteral("vid%1CheckBox").arg(i))->isChecked());
    click(all);
    for (int i = 0; i < 8; ++i)
        QVERIFY(!child<QCheckBox>(&dlg, QStringLiteral("vid%1CheckBox").arg(i))->isChecked());
    dlg.applyCameraSetup();
    QCOMPARE(dlg.getCameraList(), 0);
}

// On card 1 the node number is camera - 1. Card 2 adds 10 on the two Torvic boards and 16 on
// Drissa and Wumbel: camera 3 becomes 10 + 2 = 12 on one and 16 + 2 = 18 on the other.
void DialogsTest::colourNodeChoice_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("node");

    QTest::newRow("torvic card 2 camera 3") << "torvic" << 2 << 3 << "/dev/video12";
    QTest::newRow("torvic plus card 2 camera 8") << "torvicplus" << 2 << 8 << "/dev/video17";
    QTest::newRow("drissa card 2 camera 3") << "drissa" << 2 << 3 << "/dev/video18";
    QTest::newRow("wumbel card 2 camera 8") << "wumbel" << 2 << 8 << "/dev/video23";
    QTest::newRow("drissa card 1 camera 5") << "drissa" << 1 << 5 << "/dev/video4";
    QTest::newRow("quelbar+ card 1 camera 2") << "quelbarplus" << 1 << 2 << "/dev/video1";
}

void DialogsTest::colourNodeChoice() {
    QFETCH(QString, board);
    QFETCH(int, card);
    QFETCH(int, camera);
    QFETCH(QString, node);

    // Two cards are simulated for the card 1 rows as well, so a wrong card choice would reach an
    // existing node and show up in the log.
    SimBoard sim(board, {"board_cards 2"});
    MessageBoxHand hand;
    ColorControlDlg dlg(nullptr, boardTypeOf(board));
    // Construction writes the defaults to camera 1 of card 1.
    QString why;
    QVERIFY2(maintest::trafficMatches(sim.requests(), defaultsOn("/dev/video0"), &why),
             qPrintable(why));

    sim.clearLog();
    // The card goes first because its click alone does not switch the node; the camera click takes
    // it in, as colourDefaultKeepsPreviousCard() shows. These camera radios count from 1, unlike
    // the vid widgets of the camera dialog.
    click(child<QRadioButton>(&dlg, QStringLiteral("card%1RadioButton").arg(card)));
    click(child<QRadioButton>(&dlg, QStringLiteral("cam%1radioButton").arg(camera)));
    const QStringList reads = sim.requests();
    // Without this check an empty log would let the loop below pass without testing anything.
    QVERIFY(!reads.isEmpty());
    for (const QString& line : reads)
        QVERIFY2(line.startsWith(node + " VIDIOC_G_CTRL "), qPrintable(line));

    sim.clearLog();
    click(child<QPushButton>(&dlg, "defaultButton"));
    // Default must write to the node just chosen. Writing to /dev/video0 as the constructor did
    // would fail here.
    QVERIFY2(maintest::trafficMatches(sim.requests(), defaultsOn(node), &why), qPrintable(why));
    QCOMPARE(hand.texts(), QStringList());
}

// Edits stay in the widgets until Apply, which writes the four values in one go to the current
// node and makes them the stored ones.
void DialogsTest::colourApplyAndWidgets() {
    SimBoard sim("torvic");
    ColorControlDlg dlg(nullptr, Torvic_EVK);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Color Control"));
    QCOMPARE(child<QSpinBox>(&dlg, "brightnessSpinBox")->value(), 6200);
    sim.clearLog();

    // Slider and spin box follow each other; nothing reaches the driver.
    child<QSlider>(&dlg, "contrastSlider")->setValue(1234);
    QCOMPARE(child<QSpinBox>(&dlg, "contrastSpinBox")->value(), 1234);
    child<QSpinBox>(&dlg, "hueSpinBox")->setValue(4321);
    QCOMPARE(child<QSlider>(&dlg, "hueSlider")->value(), 4321);
    // setValue() clamps to the widget's range, so the values 10000 and 0 in the traffic below also
    // prove that both are within it.
    child<QSpinBox>(&dlg, "brightnessSpinBox")->setValue(10000);
    child<QSpinBox>(&dlg, "saturationSpinBox")->setValue(0);
    QCOMPARE(sim.requests(), QStringList());

    click(child<QPushButton>(&dlg, "applyButton"));
    QString why;
    QVERIFY2(maintest::trafficMatches(sim.requests(),
                                      {"/dev/video0 VIDIOC_S_CTRL id=0x980900 value=10000",
                                       "/dev/video0 VIDIOC_S_CTRL id=0x980901 value=1234",
                                       "/dev/video0 VIDIOC_S_CTRL id=0x980902 value=0",
                                       "/dev/video0 VIDIOC_S_CTRL id=0x980903 value=4321"},
                                      &why),
             qPrintable(why));

    // Showing the dialog again redisplays the stored values, not unapplied edits.
    child<QSpinBox>(&dlg, "hueSpinBox")->setValue(99);
    dlg.show();
    QCOMPARE(child<QSpinBox>(&dlg, "hueSpinBox")->value(), 4321);
    QCOMPARE(child<QSlider>(&dlg, "hueSlider")->value(), 4321);
}

// A camera click loads that camera's own values into the widgets. The state line counts cameras
// from 0, so "color 2" belongs to cam3radioButton. The defaults written at construction go to
// camera 1 and leave these values untouched.
void DialogsTest::colourReadsCameraValues() {
    SimBoard sim("drissa", {"color 2 100 200 300 400"});
    ColorControlDlg dlg(nullptr, Drissa_EVK);
    click(child<QRadioButton>(&dlg, "cam3radioButton"));
    QCOMPARE(child<QSpinBox>(&dlg, "brightnessSpinBox")->value(), 100);
    QCOMPARE(child<QSpinBox>(&dlg, "contrastSpinBox")->value(), 200);
    QCOMPARE(child<QSpinBox>(&dlg, "saturationSpinBox")->value(), 300);
    QCOMPARE(child<QSpinBox>(&dlg, "hueSpinBox")->value(), 400);
    QCOMPARE(child<QSlider>(&dlg, "saturationSlider")->value(), 300);
    // The four controls are read in their fixed order.
    QStringList ids;
    for (const QString& line : sim.requests().mid(0, 4)) ids << line.section(' ', 3, 3);
    QCOMPARE(ids, (QStringList{"id=0x980900", "id=0x980901", "id=0x980902", "id=0x980903"}));
}

// A card click alone is a pending choice. Default still writes to the card in use, here camera 2
// of card 1, /dev/video1; Apply adopts card 2 and writes to number 10 + 1, /dev/video11.
void DialogsTest::colourDefaultKeepsPreviousCard() {
    SimBoard sim("torvic", {"board_cards 2"});
    ColorControlDlg dlg(nullptr, Torvic_EVK);
    click(child<QRadioButton>(&dlg, "cam2radioButton"));
    click(child<QRadioButton>(&dlg, "card2RadioButton"));
    sim.clearLog();
    click(child<QPushButton>(&dlg, "defaultButton"));
    QString why;
    QVERIFY2(maintest::trafficMatches(sim.requests(), defaultsOn("/dev/video1"), &why),
             qPrintable(why));
    // Apply takes the card choice in.
    sim.clearLog();
    click(child<QPushButton>(&dlg, "applyButton"));
    // value(0) gives an empty string when nothing was sent, so a missing request fails the check
    // with a message rather than reading past the list.
    QVERIFY2(sim.requests().value(0).startsWith("/dev/video11 VIDIOC_S_CTRL"),
             qPrintable(sim.requests().join('\n')));
}

// The fault is part of the initial state because the constructor already opens the node to write
// the defaults. The failure must be reported without stopping the dialog from being built.
void DialogsTest::colourMissingNode() {
    SimBoard sim("torvic", {"fault open@/dev/video0 fail"});
    MessageBoxHand hand;
    ColorControlDlg dlg(nullptr, Torvic_EVK);
    QCOMPARE(hand.texts(), QStringList{"Error: cannot open device file!\n"});
    QCOMPARE(hand.boxes()[0].title, QString(maintest::kInfoTitle));
    QVERIFY(hand.boxes()[0].okOnly);
    // The display keeps the form's values.
    QCOMPARE(child<QSpinBox>(&dlg, "brightnessSpinBox")->value(), 6200);

    click(child<QPushButton>(&dlg, "defaultButton"));
    click(child<QPushButton>(&dlg, "applyButton"));
    // One box each from construction, Default and Apply: the open is tried again every time and
    // the failure is not remembered.
    QCOMPARE(hand.texts().size(), 3);
    QCOMPARE(sim.requests(), QStringList());
}

// Widgets need a QApplication, which this main function creates. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(DialogsTest)
#include "main_dialogs_test.moc"
