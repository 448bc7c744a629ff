// The main window on each simulated board family: detection and the shape of
// the window, the driver traffic of start-up and of every standard, radio and
// list change, the failure messages, the About box and closing.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <memory>

#include "cameradlg.h"
#include "colorcontroldlg.h"
#include "main_support.h"
#include "xnomvex.h"

using maintest::MessageBoxHand;
using maintest::SimBoard;

namespace {

// Searches the whole tree below `window` by object name and type, so asking for QWidget matches a
// control of any widget class. A missing name ends the test program through qFatal, which is why
// callers use the result without a null check.
template <typename T>
T* child(QWidget* window, const char* name) {
    T* widget = window->findChild<T*>(QLatin1String(name));
    if (!widget) qFatal("no widget %s", name);
    return widget;
}

// Returns the entries in index order, so one comparison with an expected list covers their number,
// order and wording.
QStringList items(QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
}

// Matches the full text including the mnemonic ampersand: "&About" finds the entry, "About" does
// not. qFatal does not return, so no value is needed after the loop.
QAction* action(QWidget* window, const QString& text) {
    for (QAction* a : window->findChildren<QAction*>()) {
        if (a->text() == text) return a;
    }
    qFatal("no action %s", qPrintable(text));
}

// The colour writes expected in every start-up that finds a board. They stand in the order they
// must be sent, because trafficMatches compares entry by entry.
const QStringList kDefaultColours = {"/dev/video0 VIDIOC_S_CTRL id=0x980900 value=6200",
                                     "/dev/video0 VIDIOC_S_CTRL id=0x980901 value=5000",
                                     "/dev/video0 VIDIOC_S_CTRL id=0x980902 value=5000",
                                     "/dev/video0 VIDIOC_S_CTRL id=0x980903 value=5000"};

// Radio and list actions a test row can take on the window.
void act(QWidget* w, const SimBoard& sim, const QString& step) {
    // A step is a verb and its arguments separated by single spaces, such as "list 3" or "stored
    // current_video_mode_select 1". The QVERIFY in the "stored" branch leaves only this function
    // when it fails: the failure is recorded, but the caller's loop goes on to its next step.
    const QStringList words = step.split(' ');
    // Checking a radio that is already checked, or choosing the index the list already has, emits
    // no change signal and so drives nothing. A fresh window starts with D1 checked, so a row that
    // tests "radio d1Button" has to pick another mode first.
    if (words[0] == "radio")
        child<QRadioButton>(w, qPrintable(words[1]))->setChecked(true);
    else if (words[0] == "list")
        child<QComboBox>(w, "resolutionComboBox")->setCurrentIndex(words[1].toInt());
    else if (words[0] == "stored")  // the driver's record changes behind the window's back
        QVERIFY(sim.tool({"config", words[1], words[2]}));
    else
        qFatal("unknown step %s", qPrintable(step));
}

}  // namespace

// Each test builds its objects in the same order: SimBoard, then MessageBoxHand, then the window.
// The window's constructor already talks to the board and may open modal boxes, so the simulator's
// environment must be set and the hand must be alive by then, or a box would wait for a click that
// never comes. Destruction runs in reverse, so the window goes first.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests and pairs each with the slot of the same name plus
    // "_data", which fills its table. The suffix must match exactly.
    void shape_data();
    void shape();
    void startup_data();
    void startup();
    void standardRenamesPlanarEntry_data();
    void standardRenamesPlanarEntry();
    void controlTraffic_data();
    void controlTraffic();
    void storedConfiguration_data();
    void storedConfiguration();
    void configurationReadProblems_data();
    void configurationReadProblems();
    void failureMessages_data();
    void failureMessages();
    void aboutBox();
    void menus();
    void quitClosesWindowAndDialogs();
    void dialogsGoWithTheWindow_data();
    void dialogsGoWithTheWindow();
};

// "shown" and "disabled" are compared as ordered lists, so their names must follow the order of
// the arrays boardDependent and enableable in shape(), not the order on screen.
void WindowTest::shape_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<int>("detected");
    QTest::addColumn<QStringList>("shown");  // of the controls that depend on the board
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<QStringList>("listItems");
    QTest::addColumn<QString>("setupText");

    // Shared by the Torvic Plus row and the row without a board, which must give the same window.
    const QStringList torvicPlusList = {"D1", "CIF", "640x240 Planar", "Interleaved"};
    QTest::newRow("drissa") << "drissa" << int(Drissa_EVK)
                            << QStringList{"resolutionComboBox", "audioDownStreamCheckBox"}
                            << QStringList() << QStringList{"D1", "CIF", "Half-D1"}
                            << "Camera Setup";
    // The only row with disabled controls: the CIF radio is shown but cannot be chosen, and the
    // colour button is off. The resolution list is hidden here yet still holds its single entry.
    QTest::newRow("wumbel") << "wumbel" << int(Drissa_Wumbel)
                            << QStringList{"d1Button", "cifButton"}
                            << QStringList{"cifButton", "colorControlButton"} << QStringList{"D1"}
                            << "Camera Setup";
    QTest::newRow("torvic plus") << "torvicplus" << int(Torvic_Plus_EVK)
                                 << QStringList{"resolutionComboBox", "audioChannelComboBox",
                                                "audioDownStreamCheckBox"}
                                 << QStringList() << torvicPlusList << "Camera Setup";
    QTest::newRow("torvic") << "torvic" << int(Torvic_EVK)
                            << QStringList{"resolutionComboBox", "audioChannelComboBox",
                                           "audioDownStreamCheckBox"}
                            << QStringList() << QStringList{"D1", "CIF", "640x240 Planar"}
                            << "Camera Setup";
    // The mode radios replace the resolution list, which stays hidden but filled. Its order
    // differs from the Torvic Plus list: "Interleaved" is index 1 here and index 3 there, which
    // matters for the "list" steps of controlTraffic.
    QTest::newRow("quelbar+") << "quelbarplus" << int(Qeulbarplus_EVK)
                              << QStringList{"d1Button",          "cifButton",
                                             "interleavedButton", "sixteenCifButton",
                                             "fourD1Button",      "audioControlButton"}
                              << QStringList() << QStringList{"D1", "Interleaved", "16 CIF", "4 D1"}
                              << "Parameter";
    // Without a board the window takes the Torvic Plus shape.
    QTest::newRow("no board") << "none" << int(Torvic_Plus_EVK)
                              << QStringList{"resolutionComboBox", "audioChannelComboBox",
                                             "audioDownStreamCheckBox"}
                              << QStringList() << torvicPlusList << "Camera Setup";
}

// The window is built but never shown, so this checks the state the constructor leaves behind.
void WindowTest::shape() {
    QFETCH(QString, board);
    QFETCH(int, detected);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, listItems);
    QFETCH(QString, setupText);

    SimBoard sim(board);
    MessageBoxHand hand;
    xNomvex w;
    QCOMPARE(int(w.currentBoardType()), detected);

    static const char* const boardDependent[] = {"d1Button",
                                                 "cifButton",
                                                 "interleavedButton",
                                                 "sixteenCifButton",
                                                 "fourD1Button",
                                                 "resolutionComboBox",
                                                 "audioChannelComboBox",
                                                 "audioDownStreamCheckBox",
                                                 "audioControlButton"};
    // Filled in array order, which makes the comparison with the row's list independent of how the
    // widgets are nested or created.
    QStringList gotShown;
    for (const char* name : boardDependent) {
        // isHidden is used because isVisible would be false for every child of a window that has
        // not been shown. isHidden stays false for a child that would appear together with its
        // parent.
        if (!child<QWidget>(&w, name)->isHidden()) gotShown << name;
    }
    QCOMPARE(gotShown, shown);
    // These controls must be present on every board. The name is passed as the failure text, so a
    // failing run says which one was hidden.
    for (const char* name : {"startButton", "stopButton", "cameraSetupButton", "colorControlButton",
                             "ntscButton", "palButton"})
        QVERIFY2(!child<QWidget>(&w, name)->isHidden(), name);
    QVERIFY(child<QLabel>(&w, "bqLabel")->isHidden());
    // The numbering starts at 1: docka1 to docka8 must all start hidden, whatever the board.
    for (int i = 1; i <= 8; ++i)
        QVERIFY(child<QWidget>(&w, qPrintable(QStringLiteral("docka%1").arg(i)))->isHidden());

    static const char* const enableable[] = {"cifButton", "colorControlButton", "startButton",
                                             "stopButton"};
    QStringList gotDisabled;
    // startButton and stopButton are in the array although no row lists them: that makes every row
    // assert that both are enabled after a start on a fresh board.
    for (const char* name : enableable) {
        if (!child<QWidget>(&w, name)->isEnabled()) gotDisabled << name;
    }
    QCOMPARE(gotDisabled, disabled);

    QCOMPARE(items(child<QComboBox>(&w, "resolutionComboBox")), listItems);
    // The channel entries are the same on every board, including those where the list itself is
    // hidden.
    QCOMPARE(items(child<QComboBox>(&w, "audioChannelComboBox")),
             (QStringList{"Channel A", "Channel B", "Channel C", "Channel D"}));
    QCOMPARE(child<QPushButton>(&w, "cameraSetupButton")->text(), setupText);
    // The action exists in every window but is enabled only when the Qeulbarplus_EVK board is
    // detected.
    QCOMPARE(action(&w, "Auto detect video lost/standard")->isEnabled(),
             detected == Qeulbarplus_EVK);
    // D1 and NTSC are the starting point the other tests build on. Because of it, "radio
    // palButton" or "radio cifButton" as a first step is a real change.
    QVERIFY(child<QRadioButton>(&w, "d1Button")->isChecked());
    QVERIFY(child<QRadioButton>(&w, "ntscButton")->isChecked());

    QCOMPARE(w.windowTitle(), QStringLiteral("Nomvex Linux"));
    QCOMPARE(w.size(), QSize(891, 642));
    // The minimum equals the starting size, so the window may grow but not shrink below its first
    // layout.
    QCOMPARE(w.minimumSize(), QSize(891, 642));
    // Centred on the desktop; the division truncates toward zero even when the
    // desktop is smaller than the window.
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // On a 1920x1080 desktop this gives (1029 / 2, 438 / 2) = (514, 219). On 800x600 it gives (-91
    // / 2, -42 / 2) = (-45, -21), where rounding down would give -46 for x.
    QCOMPARE(w.pos(), QPoint((desktop.width() - 891) / 2, (desktop.height() - 642) / 2));
}

// Each traffic entry names a node and a request, plus the fields that must match. Fields left out
// of an entry are not checked, but an extra, absent or reordered request fails the row.
void WindowTest::startup_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("traffic");
    QTest::addColumn<QStringList>("messages");

    // The two register reads that start-up sends while it works out the board, each to its own
    // device node. How often each one appears differs by board, so the rows spell out the repeats.
    const QString readId = "/dev/vq3310-ioctl1 VQ3310_IOC_READ_REGISTER register_address=0x5002c";
    const QString chipId = "/dev/vq3350-ioctl0 VIDIOC_DBG_G_REGISTER reg=0x120200";
    QTest::newRow("drissa") << "drissa" << QStringList{readId} + kDefaultColours << QStringList();
    // Wumbel repeats the Drissa register read and then sets the D1 pass-through. Both come before
    // the colour writes.
    QTest::newRow("wumbel") << "wumbel"
                            << QStringList{readId, readId,
                                           "/dev/vq3310-ioctl1 VQ3310_IOC_SET_D1_PASSTHRU "
                                           "channel_select=0 register_value=0x1"} +
                                   kDefaultColours
                            << QStringList();
    // One chip read, then the colours, and last the video standard, sent as 525 because the window
    // starts in NTSC.
    QTest::newRow("torvic plus")
        << "torvicplus"
        << QStringList{chipId} + kDefaultColours +
               QStringList{"/dev/vq3350-ioctl0 VQ3350_IOC_SET_VIDEO_STANDARD arg1=525 arg2=0 ret=0"}
        << QStringList();
    // Unlike Torvic Plus, this board has its chip register read twice and gets no video standard
    // request at start.
    QTest::newRow("torvic") << "torvic" << QStringList{chipId, chipId} + kDefaultColours
                            << QStringList();
    // The colours sit in the middle of this sequence: the board is initialised and its
    // configuration read before them, while audio set-up and the configuration write come after.
    // The single read and the single closing write are what storedConfiguration counts as well.
    QTest::newRow("quelbar+")
        << "quelbarplus"
        << QStringList{"/dev/video0 VIDIOC_QUERYCAP", "/dev/quelbar-ioctl0 QUELBAR_IOC_INIT_EVK",
                       "/dev/quelbar-ioctl0 QUELBAR_IOC_GET_ALL_CONFIG",
                       "/dev/quelbar-ioctl0 QUELBAR_IOC_GET_FRAME_CHANNELS",
                       "/dev/quelbar-ioctl0 QUELBAR_IOC_GET_PREVIEW_CHANNELS"} +
               kDefaultColours +
               QStringList{"/dev/quelbar-ioctl0 QUELBAR_IOC_INIT_AUDIO",
                           "/dev/quelbar-ioctl0 QUELBAR_IOC_SET_ALL_CONFIG changed=-"}
        << QStringList();
    // No board: every node is missing, and three boxes come up before the
    // window does.
    QTest::newRow("no board") << "none" << QStringList()
                              << QStringList{
                                     "Error: cannot find alsa device!\nMake sure that the alsa "
                                     "device module has been loaded(modprobe)",
                                     "Error: cannot open device file!\n",
                                     "Can't open video device vq3350-ioctl0"};
}

void WindowTest::startup() {
    QFETCH(QString, board);
    QFETCH(QStringList, traffic);
    QFETCH(QStringList, messages);

    SimBoard sim(board);
    MessageBoxHand hand;
    auto w = std::make_unique<xNomvex>();
    w->show();
    // Waiting until the window is on screen lets the log include requests caused by showing it,
    // not only those of the constructor.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    QString why;
    // requests() leaves out the open and close lines, which are checked separately below. On a
    // mismatch `why` names the entry that differs and becomes the failure text.
    QVERIFY2(maintest::trafficMatches(sim.requests(), traffic, &why), qPrintable(why));
    QCOMPARE(hand.texts(), messages);
    // With no messages the loop does nothing, so these checks matter only for the row without a
    // board. mainWindowVisible was recorded when each box opened and must be false, since the
    // boxes belong to construction and come before show().
    for (const MessageBoxHand::Box& box : hand.boxes()) {
        QCOMPARE(box.title, QString(maintest::kInfoTitle));
        QVERIFY(box.okOnly);
        QVERIFY2(!box.mainWindowVisible, qPrintable(box.text));
    }
    // Every node opened during start-up is closed again.
    const QStringList log = sim.log();
    // This compares totals. The pattern wants a digit after the arrow, so an open whose logged
    // result starts otherwise is not counted and needs no close.
    QCOMPARE(log.filter(QRegularExpression("^/dev/\\S+ open -> [0-9]")).size(),
             log.filter(" close -> 0").size());
}

// Only the Torvic boards' planar entry names its line count.
void WindowTest::standardRenamesPlanarEntry_data() {
    // The "ntsc" lists equal the ones shape() expects after start-up, so switching to PAL and back
    // must restore the first wording. Drissa is the counter-example whose third entry stays as it
    // is.
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("pal");
    QTest::addColumn<QStringList>("ntsc");
    QTest::newRow("torvic") << "torvic" << QStringList{"D1", "CIF", "640x288 Planar"}
                            << QStringList{"D1", "CIF", "640x240 Planar"};
    QTest::newRow("torvic plus") << "torvicplus"
                                 << QStringList{"D1", "CIF", "640x288 Planar", "Interleaved"}
                                 << QStringList{"D1", "CIF", "640x240 Planar", "Interleaved"};
    QTest::newRow("drissa") << "drissa" << QStringList{"D1", "CIF", "Half-D1"}
                            << QStringList{"D1", "CIF", "Half-D1"};
}

void WindowTest::standardRenamesPlanarEntry() {
    QFETCH(QString, board);
    QFETCH(QStringList, pal);
    QFETCH(QStringList, ntsc);
    SimBoard sim(board);
    MessageBoxHand hand;
    xNomvex w;
    auto* list = child<QComboBox>(&w, "resolutionComboBox");
    // Selecting the third entry first means the rename hits the current item. The index check
    // after the switch then shows that renaming neither moves nor clears the selection.
    list->setCurrentIndex(2);
    child<QRadioButton>(&w, "palButton")->setChecked(true);
    QCOMPARE(items(list), pal);
    QCOMPARE(list->currentIndex(), 2);
    child<QRadioButton>(&w, "ntscButton")->setChecked(true);
    QCOMPARE(items(list), ntsc);
}

// The rows hold only what the steps cause, since the log is cleared once the window stands. An
// empty traffic list is a claim too: the steps must send nothing at all.
void WindowTest::controlTraffic_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("traffic");

    // Entering "Interleaved" on Torvic Plus sends this request. Leaving it sends the video
    // standard that matches the checked radio: 525 for NTSC, 625 for PAL.
    const QString frame8d1 = "/dev/vq3350-ioctl0 VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED";
    const QString ntsc = "/dev/vq3350-ioctl0 VQ3350_IOC_SET_VIDEO_STANDARD arg1=525 arg2=0 ret=0";
    const QString pal = "/dev/vq3350-ioctl0 VQ3350_IOC_SET_VIDEO_STANDARD arg1=625 arg2=0 ret=0";
    const QString q = "/dev/quelbar-ioctl0 ";

    // Index 3 is "Interleaved" and sends the frame request. Moving on to index 1 restores the
    // standard with 525, as the NTSC radio is still checked.
    QTest::newRow("torvic plus: Interleaved then CIF")
        << "torvicplus" << QStringList() << QStringList{"list 3", "list 1"}
        << QStringList{frame8d1, ntsc};
    // The PAL radio sends nothing by itself. Its effect shows only when the list leaves
    // "Interleaved" and the standard goes out as 625 instead of 525.
    QTest::newRow("torvic plus: PAL, Interleaved, then D1")
        << "torvicplus" << QStringList() << QStringList{"radio palButton", "list 3", "list 0"}
        << QStringList{frame8d1, pal};
    // The state line is in place before the window is built, and one frame request is still
    // expected with two cards.
    QTest::newRow("torvic plus, card 2: Interleaved")
        << "torvicplus" << QStringList{"board_cards 2"} << QStringList{"list 3"}
        << QStringList{frame8d1};
    // "list 0" comes last because index 0 is the starting entry; placed first it would be no
    // change and would test nothing.
    QTest::newRow("torvic plus: list without Interleaved")
        << "torvicplus" << QStringList() << QStringList{"list 1", "list 2", "list 0"}
        << QStringList();
    QTest::newRow("torvic: standard and list")
        << "torvic" << QStringList() << QStringList{"radio palButton", "list 2", "list 1"}
        << QStringList();
    QTest::newRow("drissa: list") << "drissa" << QStringList()
                                  << QStringList{"list 1", "list 2", "list 0"} << QStringList();
    QTest::newRow("wumbel: standard")
        << "wumbel" << QStringList() << QStringList{"radio palButton"} << QStringList();

    QTest::newRow("quelbar+: NTSC and PAL send nothing")
        << "quelbarplus" << QStringList() << QStringList{"radio palButton", "radio ntscButton"}
        << QStringList();
    // Traced: the 16-CIF radio sets the mode, all sixteen channels and the preview. Going back to
    // D1 initialises the board again and reads the record. That holds 1 because of the "stored"
    // step, which differs from D1's mode 0, so 0 is written.
    QTest::newRow("quelbar+: 16CIF then D1, stored mode 1")
        << "quelbarplus" << QStringList()
        << QStringList{"stored current_video_mode_select 1", "radio sixteenCifButton",
                       "radio d1Button"}
        << QStringList{q + "QUELBAR_IOC_SET_16CIF_MODE arg=0",
                       q + "QUELBAR_IOC_SET_16CIF_CHANNELS "
                           "channel_select=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15",
                       q + "QUELBAR_IOC_SET_PREVIEW_CHANNELS preview_channel=0,-1",
                       q + "QUELBAR_IOC_INIT_EVK",
                       q + "QUELBAR_IOC_GET_ALL_CONFIG current_video_mode_select=1",
                       q + "QUELBAR_IOC_SET_ALL_CONFIG current_video_mode_select=0"};
    // The same path without the "stored" step: the record already reads 0, the mode D1 needs, so
    // the sequence ends with the read and no write follows.
    QTest::newRow("quelbar+: 16CIF then D1, stored mode 0")
        << "quelbarplus" << QStringList() << QStringList{"radio sixteenCifButton", "radio d1Button"}
        << QStringList{q + "QUELBAR_IOC_SET_16CIF_MODE", q + "QUELBAR_IOC_SET_16CIF_CHANNELS",
                       q + "QUELBAR_IOC_SET_PREVIEW_CHANNELS", q + "QUELBAR_IOC_INIT_EVK",
                       q + "QUELBAR_IOC_GET_ALL_CONFIG current_video_mode_select=0"};
    // 4-D1 is entered with two requests and no preview channels. Leaving it initialises the board
    // again just as leaving 16-CIF does, and CIF then stores mode 1.
    QTest::newRow("quelbar+: 4D1 then CIF")
        << "quelbarplus" << QStringList() << QStringList{"radio fourD1Button", "radio cifButton"}
        << QStringList{q + "QUELBAR_IOC_SET_4D1_MODE arg=0", q + "QUELBAR_IOC_SET_4D1_CHANNELS",
                       q + "QUELBAR_IOC_INIT_EVK", q + "QUELBAR_IOC_GET_ALL_CONFIG",
                       q + "QUELBAR_IOC_SET_ALL_CONFIG current_video_mode_select=1"};
    // The CIF radio writes mode 1, then the "stored" step sets the record back to 0 from outside.
    // D1 must read 0 and write nothing, so the choice rests on a fresh read and not on the mode
    // the window last wrote. No initialisation appears, because CIF is not one of the modes that
    // need one on leaving.
    QTest::newRow("quelbar+: D1 with stored mode 0 writes nothing")
        << "quelbarplus" << QStringList()
        << QStringList{"radio cifButton", "stored current_video_mode_select 0", "radio d1Button"}
        << QStringList{q + "QUELBAR_IOC_GET_ALL_CONFIG current_video_mode_select=0",
                       q + "QUELBAR_IOC_SET_ALL_CONFIG current_video_mode_select=1",
                       q + "QUELBAR_IOC_GET_ALL_CONFIG current_video_mode_select=0"};
    // A switch between the plain modes is a read followed by a write of the new mode number, 2 for
    // Interleaved.
    QTest::newRow("quelbar+: Interleaved")
        << "quelbarplus" << QStringList() << QStringList{"radio interleavedButton"}
        << QStringList{q + "QUELBAR_IOC_GET_ALL_CONFIG",
                       q + "QUELBAR_IOC_SET_ALL_CONFIG current_video_mode_select=2"};
    // The hidden list still drives the window; only its "Interleaved" index
    // reaches the interleaved slot without the radio.
    QTest::newRow("quelbar+: list indexes")
        << "quelbarplus" << QStringList() << QStringList{"list 1", "list 2", "list 3"}
        << QStringList{q + "QUELBAR_IOC_GET_ALL_CONFIG",
                       q + "QUELBAR_IOC_SET_ALL_CONFIG current_video_mode_select=2"};
}

void WindowTest::controlTraffic() {
    QFETCH(QString, board);
    QFETCH(QStringList, state);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, traffic);

    SimBoard sim(board, state);
    MessageBoxHand hand;
    xNomvex w;
    // Must come after the window is built and before the first step, or the start-up requests
    // would head the list and every row would fail.
    sim.clearLog();
    for (const QString& step : steps) act(&w, sim, step);

    QString why;
    QVERIFY2(maintest::trafficMatches(sim.requests(), traffic, &why), qPrintable(why));
    // A step that opened an error box would fail here even if its requests matched.
    QCOMPARE(hand.texts(), QStringList());
}

// Stored modes 0, 1 and 2 select the D1, CIF and Interleaved radios; standards 0 and 1 select NTSC
// and PAL. startEnabled covers the start and stop buttons together.
void WindowTest::storedConfiguration_data() {
    QTest::addColumn<int>("storedMode");
    QTest::addColumn<int>("interleavedMode");
    QTest::addColumn<int>("standard");
    QTest::addColumn<QString>("checkedMode");
    QTest::addColumn<QString>("checkedStandard");
    QTest::addColumn<bool>("startEnabled");

    QTest::newRow("D1, NTSC") << 0 << 0 << 0 << "d1Button"
                              << "ntscButton" << true;
    QTest::newRow("tiled CIF, PAL") << 1 << 0 << 1 << "cifButton"
                                    << "palButton" << true;
    // The same stored mode 2 appears in this row and the next. Only the interleaved mode differs:
    // 3 switches the start and stop buttons off, 4 leaves them on.
    QTest::newRow("interleaved by bytes") << 2 << 3 << 0 << "interleavedButton"
                                          << "ntscButton" << false;
    QTest::newRow("interleaved by frames") << 2 << 4 << 1 << "interleavedButton"
                                           << "palButton" << true;
    // Modes 3 and 4 do not move the radio, so D1 stays checked although windowVideoMode() reports
    // the stored number.
    QTest::newRow("16-CIF keeps the form's radio") << 3 << 0 << 0 << "d1Button"
                                                   << "ntscButton" << true;
    QTest::newRow("4-D1 keeps the form's radio") << 4 << 0 << 1 << "d1Button"
                                                 << "palButton" << true;
    // A standard of 7 is neither 0 nor 1, so neither radio is set and the form's NTSC remains.
    QTest::newRow("unknown standard") << 0 << 0 << 7 << "d1Button"
                                      << "ntscButton" << true;
}

void WindowTest::storedConfiguration() {
    QFETCH(int, storedMode);
    QFETCH(int, interleavedMode);
    QFETCH(int, standard);
    QFETCH(QString, checkedMode);
    QFETCH(QString, checkedStandard);
    QFETCH(bool, startEnabled);

    SimBoard sim("quelbarplus");
    // The record is changed before the window exists, because the window reads it once, during
    // construction.
    QVERIFY(sim.tool({"config", "current_video_mode_select", QString::number(storedMode)}));
    QVERIFY(sim.tool({"config", "interleaved_mode[0][0]", QString::number(interleavedMode)}));
    QVERIFY(sim.tool({"config", "quelbar_video_standard", QString::number(standard)}));
    MessageBoxHand hand;
    xNomvex w;

    // Compared with the stored number and not with the radio: for mode 3 the D1 radio is checked,
    // but the window must still report 3.
    QCOMPARE(w.windowVideoMode(), storedMode);
    // Collects every checked radio in the window, so the comparison also fails if a third one is
    // on. The dialogs have no parent widget, so radios inside them are not found here. Both lists
    // are sorted because the search order says nothing about names.
    QStringList checked;
    for (QRadioButton* radio : w.findChildren<QRadioButton*>()) {
        if (radio->isChecked()) checked << radio->objectName();
    }
    checked.sort();
    QStringList expected{checkedMode, checkedStandard};
    expected.sort();
    QCOMPARE(checked, expected);
    QCOMPARE(child<QPushButton>(&w, "startButton")->isEnabled(), startEnabled);
    QCOMPARE(child<QPushButton>(&w, "stopButton")->isEnabled(), startEnabled);
    // The radios were set before the wiring: no slot ran, so the only
    // configuration write is the one that ends construction.
    QCOMPARE(sim.requests().filter("QUELBAR_IOC_SET_ALL_CONFIG").size(), 1);
    QCOMPARE(sim.requests().filter("QUELBAR_IOC_GET_ALL_CONFIG").size(), 1);
}

void WindowTest::configurationReadProblems_data() {
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("writes");  // configuration writes at the end of start-up

    // A record that could not be read holds zeros: writing it back would wipe
    // the board's settings, so start-up leaves the board alone.
    QTest::newRow("read fails") << QStringList{"fault QUELBAR_IOC_GET_ALL_CONFIG fail"}
                                << "Read device configuration failed\n"
                                << QStringList() << 0;
    // The same line is printed as when the request itself fails, but here the write at the end of
    // start-up is still expected.
    QTest::newRow("record of the wrong size")
        << QStringList{"fault QUELBAR_IOC_GET_ALL_CONFIG cbsize=0"}
        << "Read device configuration failed\n"
        << QStringList() << 1;
    // Nothing can be sent when the node does not open, so no write is counted. The failure shows
    // twice as a message box, besides the printed line.
    QTest::newRow("control node missing")
        << QStringList{"fault open@/dev/quelbar-ioctl0 fail"} << "Can't open /dev/quelbar-ioctl0\n"
        << QStringList{"Can't open video device", "Can't open video device"} << 0;
}

void WindowTest::configurationReadProblems() {
    QFETCH(QStringList, state);
    QFETCH(QString, printed);
    QFETCH(QStringList, messages);
    QFETCH(int, writes);

    SimBoard sim("quelbarplus", state);
    MessageBoxHand hand;
    // Started before the window so that output from the constructor is caught. The inner block
    // ends the window's life before the text is read, which includes anything its destructor
    // prints.
    maintest::StdoutCapture out;
    {
        xNomvex w;
        // The faults must not change which board is detected, so the window still takes its
        // Quelbar+ form.
        QCOMPARE(int(w.currentBoardType()), int(Qeulbarplus_EVK));
    }
    // Only a part of the output has to match, so other lines the program prints do not disturb the
    // row.
    QVERIFY2(out.text().contains(printed), qPrintable(out.text()));
    QCOMPARE(hand.texts(), messages);
    QCOMPARE(sim.requests().filter("QUELBAR_IOC_SET_ALL_CONFIG").size(), writes);
}

// Start faults are in the state file while the constructor runs. Later faults are added
// afterwards, so the start-up stays free of messages and the boxes seen come from the steps alone.
void WindowTest::failureMessages_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("startFaults");  // present while the window is built
    QTest::addColumn<QStringList>("laterFaults");  // added once it stands
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("audio initialisation")
        << "quelbarplus" << QStringList{"fault QUELBAR_IOC_INIT_AUDIO fail"} << QStringList()
        << QStringList() << QStringList{"Initialize audio failed"};
    QTest::newRow("configuration write at start")
        << "quelbarplus" << QStringList{"fault QUELBAR_IOC_SET_ALL_CONFIG fail"} << QStringList()
        << QStringList() << QStringList{"Write device configuration failed"};
    // During start-up the same fault only prints a line, as configurationReadProblems shows; on a
    // mode change it opens a box. Only one message is expected, so a failed read must not lead to
    // a write error as well.
    QTest::newRow("configuration read on a mode change")
        << "quelbarplus" << QStringList() << QStringList{"fault QUELBAR_IOC_GET_ALL_CONFIG fail"}
        << QStringList{"radio cifButton"} << QStringList{"Read device configuration failed"};
    QTest::newRow("configuration write on a mode change")
        << "quelbarplus" << QStringList() << QStringList{"fault QUELBAR_IOC_SET_ALL_CONFIG fail"}
        << QStringList{"radio interleavedButton"}
        << QStringList{"Write device configuration failed"};
    // The change of mode stops at the first failed open, with one box and no second message for
    // the write.
    QTest::newRow("control node gone")
        << "quelbarplus" << QStringList() << QStringList{"fault open@/dev/quelbar-ioctl0 fail"}
        << QStringList{"radio cifButton"} << QStringList{"Can't open video device"};
    QTest::newRow("video standard at start")
        << "torvicplus" << QStringList{"fault VQ3350_IOC_SET_VIDEO_STANDARD fail"} << QStringList()
        << QStringList() << QStringList{"Set VideoStandard failed"};
    QTest::newRow("8-D1 frame interleave")
        << "torvicplus" << QStringList()
        << QStringList{"fault VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED fail"} << QStringList{"list 3"}
        << QStringList{"Set 8D1 Frame Interleaved failed"};
    // Two steps, two boxes: entering "Interleaved" fails at the open, and leaving it still tries
    // to restore the standard and fails the same way.
    QTest::newRow("vq3350 node gone")
        << "torvicplus" << QStringList() << QStringList{"fault open@/dev/vq3350-ioctl0 fail"}
        << QStringList{"list 3", "list 1"}
        << QStringList{"Can't open video device vq3350-ioctl0",
                       "Can't open video device vq3350-ioctl0"};
}

void WindowTest::failureMessages() {
    QFETCH(QString, board);
    QFETCH(QStringList, startFaults);
    QFETCH(QStringList, laterFaults);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, messages);

    SimBoard sim(board, startFaults);
    MessageBoxHand hand;
    xNomvex w;
    // Turns "fault X fail" into the tool call "set fault X fail". The simulator reads its state on
    // every request, so the fault works at once on the window already built.
    for (const QString& fault : laterFaults)
        QVERIFY(sim.tool(QStringList{"set"} + fault.split(' ')));
    for (const QString& step : steps) act(&w, sim, step);

    QCOMPARE(hand.texts(), messages);
    // Whether the window was visible is not checked here, since this test never shows it.
    for (const MessageBoxHand::Box& box : hand.boxes()) {
        QCOMPARE(box.title, QString(maintest::kInfoTitle));
        QVERIFY(box.okOnly);
    }
}

void WindowTest::aboutBox() {
    SimBoard sim("drissa");
    MessageBoxHand hand;
    xNomvex w;
    // The box is modal, so trigger() returns only after the hand has pressed OK; by then the box
    // has been recorded.
    action(&w, "&About")->trigger();
    // Must come before the lines below: a failed QCOMPARE leaves the function, so the first box is
    // not read from an empty list.
    QCOMPARE(hand.boxes().size(), 1);
    QCOMPARE(hand.boxes()[0].title, QStringLiteral("About Nomvex Linux"));
    QCOMPARE(hand.boxes()[0].text, QStringLiteral("\nAbout Nomvex Linux\n\nVersion 2.0.115.0"));
}

void WindowTest::menus() {
    SimBoard sim("torvic");
    MessageBoxHand hand;
    xNomvex w;
    auto* bar = w.findChild<QMenuBar*>();
    QVERIFY(bar);
    // Flattens the menu bar into one string per entry, for example "&File[&Quit:Quit the
    // application]", with the status tip after each colon. One comparison then covers texts, tips,
    // order and separators.
    QStringList entries;
    for (QAction* entry : bar->actions()) {
        // Separators are handled first because they have no menu, and the code below uses
        // entry->menu() without a check.
        if (entry->isSeparator()) {
            entries << "|";
            continue;
        }
        QStringList inner;
        for (QAction* a : entry->menu()->actions()) inner << a->text() + ":" + a->statusTip();
        entries << entry->text() + "[" + inner.join(", ") + "]";
    }
    QCOMPARE(entries,
             (QStringList{"&File[&Quit:Quit the application]", "|",
                          "&Settings[Mplayer &Video Output Driver:Select video output driver to be "
                          "used by mplayer, "
                          "Auto detect video lost/standard:Auto detect video lost/standard]",
                          "|",
                          "&Help[&About:Show the application's About box, About &Qt:Show the Qt "
                          "library's About box]"}));
}

void WindowTest::quitClosesWindowAndDialogs() {
    SimBoard sim("drissa");
    MessageBoxHand hand;
    xNomvex w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The clicks are sent to a window already on screen, and each must leave its dialog open for
    // the checks that follow.
    QTest::mouseClick(child<QPushButton>(&w, "cameraSetupButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&w, "colorControlButton"), Qt::LeftButton);
    auto* camera = maintest::ownedDialog<CameraDlg>(w);
    auto* colour = maintest::ownedDialog<ColorControlDlg>(w);
    // The pointer is tested first in each chain, so a dialog that was not created fails the check
    // instead of being dereferenced.
    QVERIFY(camera && camera->isVisible() && camera->isWindow());
    QVERIFY(colour && colour->isVisible() && colour->isWindow());

    // Both dialog pointers are used after this, so quitting may close the dialogs but must not
    // delete them. They live until the window itself is destroyed.
    action(&w, "&Quit")->trigger();
    QVERIFY(!w.isVisible());
    QVERIFY(!camera->isVisible());
    QVERIFY(!colour->isVisible());
}

// Every dialog is a window of its own, and the main window takes them all
// with it when it goes, open or not.
void WindowTest::dialogsGoWithTheWindow_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("classes");
    // The two dialogs every window owns, with or without a board. The Quelbar+ row adds seven
    // more, nine in all.
    const QStringList older{"CameraDlg", "ColorControlDlg"};
    QTest::newRow("drissa") << "drissa" << older;
    QTest::newRow("wumbel") << "wumbel" << older;
    QTest::newRow("torvic plus") << "torvicplus" << older;
    QTest::newRow("torvic") << "torvic" << older;
    QTest::newRow("no board") << "none" << older;
    // The names are compared in the order dialogs() returns them, so a new dialog has to be added
    // at the matching place.
    QTest::newRow("quelbar+") << "quelbarplus"
                              << older + QStringList{
                                             "quelbarAudioSettingDlg", "quelbarColorControlDlg",
                                             "quelbarD1SettingDlg",    "quelbarCIFSettingDlg",
                                             "quelbarInterSettingDlg", "quelbarFrameInterleaveDlg",
                                             "quelbarAutoDetectDlg"};
}

void WindowTest::dialogsGoWithTheWindow() {
    QFETCH(QString, board);
    QFETCH(QStringList, classes);
    SimBoard sim(board);
    MessageBoxHand hand;
    auto w = std::make_unique<xNomvex>();
    w->show();
    // Opens one dialog and leaves the others closed, so the destruction below meets both cases.
    // The any_of check confirms that one really is open, without fixing which, as that may depend
    // on the board.
    QTest::mouseClick(child<QPushButton>(w.get(), "cameraSetupButton"), Qt::LeftButton);

    // A QPointer turns null when its object is deleted, so the dialogs can be checked after the
    // window is gone without touching freed memory.
    QList<QPointer<QWidget>> dialogs;
    QStringList created;
    for (QWidget* dialog : w->dialogs()) {
        QVERIFY(dialog->isWindow());
        // Without a parent widget Qt's own parent-child clean-up does not reach the dialogs, so
        // the window has to delete them itself. That is what the end of this test proves.
        QVERIFY(!dialog->parentWidget());
        created << dialog->metaObject()->className();
        dialogs << dialog;
    }
    QCOMPARE(created, classes);
    QVERIFY(std::any_of(dialogs.begin(), dialogs.end(),
                        [](const QPointer<QWidget>& d) { return d->isVisible(); }));

    // Destroys the window here and not at the end of the scope, so that its effect on the dialogs
    // can still be checked.
    w.reset();
    for (const QPointer<QWidget>& dialog : dialogs) QVERIFY(dialog.isNull());
}

// Supplies main() with a QApplication, which the widgets need, and runs the slots of WindowTest.
// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(WindowTest)
#include "main_window_test.moc"
