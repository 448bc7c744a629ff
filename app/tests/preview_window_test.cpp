// START and STOP on the main window with the simulated board and the
// stand-in player: each player's argument list as the simulator logged it,
// the docks, the logo, the controls, the sound-card lookup, the output
// driver choice and the players' lifetime.
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>

#include "preview_rig.h"
#include "xnomvex.h"

namespace {

// The tests write a fresh simulator state, build a window through the shared rig, work its
// controls and compare the outcome as text: logged argument lines, dock geometries and one digit
// per control. Within a test the log keeps growing, so a second START is checked against the total
// of both runs, while runningPlayers() counts just the live processes. Players appear with a
// delay, so waitForPlayers() comes before the log or the processes are examined. STOP, closing and
// destroying the window are checked without a wait, which requires them to end the players before
// they return.
const QString kNtscD1 = "input=1:norm=NTSC-M:width=720:height=480:outfmt=yuy2:";

// The argument list after "-wid <id>" for a plain picture on the player.
QString player(int dock, int node, const QString& format, int input = 0,
               const QString& head = "-vf tile=1:1 -vo x11 -zoom -keepaspect") {
    return QStringLiteral("dock%1 %2 -tv driver=v4l2:device=/dev/video%3:%4 tv:///%5")
        .arg(dock)
        .arg(head)
        .arg(node)
        .arg(format)
        .arg(input);
}

// Positions are relative to the parent widget, so the expected values don't depend on where the
// window sits on the screen.
QString geometry(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Entries follow the dock index, so a gap shows up as a missing number. isVisible() is also false
// when the window itself is hidden, so an empty list means no pictures only while the window is
// shown. Title and geometry go in through one two-argument arg() call, so a percent sign in a
// title can't be taken for a placeholder.
QStringList visibleDocks(const xNomvex& window) {
    QStringList docks;
    for (int i = 0; i < 8; ++i) {
        QDockWidget* dock = PreviewRig::dock(window, i);
        if (dock->isVisible())
            docks << QStringLiteral("%1 '%2' %3")
                         .arg(i)
                         .arg(dock->windowTitle(), geometry(dock->geometry()));
    }
    return docks;
}

// A dash stands for a hidden logo, which lets one comparison check both visibility and position.
QString logo(const xNomvex& window) {
    auto* label = window.findChild<QLabel*>("bqLabel");
    return label->isVisible() ? geometry(label->geometry()) : QStringLiteral("-");
}

// A missing or renamed widget aborts the whole program with its name in the message, instead of
// crashing later on a null pointer.
template <typename T>
T* widget(const xNomvex& window, const char* name) {
    T* found = window.findChild<T*>(name);
    if (!found) qFatal("no %s", name);
    return found;
}

// The action is found by its exact menu text, ampersand included, so a changed caption ends the
// run here. qFatal() doesn't return, which is why no value follows it.
QAction* outputDriverAction(const xNomvex& window) {
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == QLatin1String("Mplayer &Video Output Driver")) return action;
    }
    qFatal("no output driver action");
}

// Whether the controls that change the capture format accept input.
QString formatControls(const xNomvex& window) {
    // The result has nine digits: seven radio buttons in the order listed, then the resolution box
    // and the output driver action. In 111110011 the two zeros are therefore the 16CIF and 4D1
    // buttons.
    QString states;
    for (const char* name : {"ntscButton", "palButton", "d1Button", "cifButton",
                             "interleavedButton", "sixteenCifButton", "fourD1Button"})
        states += widget<QRadioButton>(window, name)->isEnabled() ? '1' : '0';
    states += widget<QComboBox>(window, "resolutionComboBox")->isEnabled() ? '1' : '0';
    states += outputDriverAction(window)->isEnabled() ? '1' : '0';
    return states;
}

}  // namespace

// Qt Test runs initTestCase() once, then the test slots in the order declared. A slot with a
// partner named with _data runs once for each row of it, and cleanup() follows every such run.
class PreviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void pictures_data();
    void pictures();
    void startTwiceStartsNothingMore();
    void emptyListStillStreams();
    void stopHidesDocksAndEndsPlayers_data();
    void stopHidesDocksAndEndsPlayers();
    void closingWindowEndsPlayers();
    void destroyingWindowEndsPlayers();
    void soundCardLookup_data();
    void soundCardLookup();
    void outputDriverChoice();
    void interleavedListIsPrinted_data();
    void interleavedListIsPrinted();

private:
    // One rig serves all the tests, so the messages it has collected outlive a single test until
    // cleanup() clears them.
    PreviewRig rig;
};

void PreviewWindowTest::initTestCase() {
    // Players must not try to reach a display of the machine running the test.
    qunsetenv("DISPLAY");
    // Tests close or destroy their windows, and without this Qt would ask the application to quit
    // after the last one, which could cut short the event loops that later waits rely on.
    QApplication::setQuitOnLastWindowClosed(false);
}

void PreviewWindowTest::cleanup() {
    rig.messages.clear();
    // The window is a local variable of the test and is already gone here, so a player still alive
    // has outlived its window.
    QCOMPARE(PreviewRig::runningPlayers(), 0);
}

void PreviewWindowTest::pictures_data() {
    // The values of a row are streamed in the order of these columns, and a value of the wrong
    // type stops the run. A resolution of -1 leaves the box at its initial entry.
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QStringList>("config");
    QTest::addColumn<bool>("pal");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("audioChannel");  // -1: sound off
    QTest::addColumn<QString>("cameras");   // "-": START with the dialog's initial list
    QTest::addColumn<int>("card");
    QTest::addColumn<QStringList>("players");
    QTest::addColumn<QStringList>("docks");
    QTest::addColumn<QString>("logo");

    // Camera n on card 1 is node n - 1, and docks fill the grid row by row. Cells are 362x303, so
    // the second column starts at 160 + 362 = 522 and the second row at 10 + 303 = 313.
    QTest::newRow("four cameras on inputs 0 0 1 1")
        << "drissa" << QStringList() << QStringList() << false << -1 << -1 << "1:0 2:0 3:1 4:1" << 1
        << QStringList{player(0, 0, kNtscD1), player(1, 1, kNtscD1), player(2, 2, kNtscD1, 1),
                       player(3, 3, kNtscD1, 1)}
        << QStringList{"0 'cam 1' 160,10 362x303", "1 'cam 2' 522,10 362x303",
                       "2 'cam 3' 160,313 362x303", "3 'cam 4' 522,313 362x303"}
        << "-";

    // Docks are taken in list order and not by camera number: camera 7 gets dock 1 but keeps node
    // 6. The logo sits 25 pixels below the top of the free third cell, 313 + 25 = 338.
    QTest::newRow("two cameras, logo in the third cell")
        << "drissa" << QStringList() << QStringList() << false << -1 << -1 << "2:0 7:0" << 1
        << QStringList{player(0, 1, kNtscD1), player(1, 6, kNtscD1)}
        << QStringList{"0 'cam 2' 160,10 362x303", "1 'cam 7' 522,10 362x303"} << "160,338 320x240";

    // Cells are 250x202, giving columns at 145, 395 and 645 and rows at 10, 212 and 414. Eight
    // pictures leave the ninth cell to the logo, again 25 pixels down at 414 + 25 = 439.
    QStringList eight, grid;
    const char* cells[8] = {"145,10",  "395,10",  "645,10",  "145,212",
                            "395,212", "645,212", "145,414", "395,414"};
    for (int i = 0; i < 8; ++i) {
        eight << player(i, i, kNtscD1);
        grid << QStringLiteral("%1 'cam %2' %3 250x202").arg(i).arg(i + 1).arg(cells[i]);
    }
    QTest::newRow("eight cameras, 3 x 3 grid")
        << "torvic" << QStringList() << QStringList() << false << -1 << -1
        << "1:0 2:0 3:0 4:0 5:0 6:0 7:0 8:0" << 1 << eight << grid << "645,439 240x160";

    // Sound goes to the first player alone, even with three pictures. In hw.2,1 the 2 is the
    // simulated sound card number and the 1 is the chosen index of the channel box.
    QTest::newRow("sound on the first of three")
        << "torvic" << QStringList{"asound_card 2"} << QStringList() << false << -1 << 1
        << "1:0 2:0 3:0" << 1
        << QStringList{player(0, 0,
                              kNtscD1 + "buffersize=96:alsa=1:adevice=hw.2,1:audiorate=48000:"
                                        "immediatemode=0:amode=1"),
                       player(1, 1, kNtscD1), player(2, 2, kNtscD1)}
        << QStringList{"0 'cam 1' 160,10 362x303", "1 'cam 2' 522,10 362x303",
                       "2 'cam 3' 160,313 362x303"}
        << "522,338 320x240";

    // Camera 3 is node 2 on the first card and node 18 here, so the second card of this board
    // starts at node 16.
    QTest::newRow("drissa card 2, camera 3")
        << "drissa" << QStringList{"board_cards 2"} << QStringList() << false << -1 << -1 << "3:0"
        << 2 << QStringList{player(0, 18, kNtscD1)} << QStringList{"0 'cam 3' 150,50 730x490"}
        << "-";

    // The same camera lands on node 11 here, so the second card starts at node 9. The offset
    // depends on the board and can't be shared between the two rows.
    QTest::newRow("torvic card 2, camera 3")
        << "torvic" << QStringList{"board_cards 2"} << QStringList() << false << -1 << -1 << "3:0"
        << 2 << QStringList{player(0, 11, kNtscD1)} << QStringList{"0 'cam 3' 150,50 730x490"}
        << "-";

    // A single picture gets a dock 10 pixels larger than the full frame each way: 730x586 for
    // 720x576. The taller PAL dock starts at y 10 where the NTSC one starts at 50.
    QTest::newRow("pal, one camera from input 1")
        << "drissa" << QStringList() << QStringList() << true << -1 << -1 << "2:1" << 1
        << QStringList{player(0, 1, "input=1:norm=PAL-BG:width=720:height=576:outfmt=yuy2:", 1)}
        << QStringList{"0 'cam 2' 150,10 730x586"} << "-";

    // Only 288 lines are captured but the dock keeps its full-frame size, so the picture has to be
    // stretched, hence -nokeepaspect in place of -keepaspect.
    QTest::newRow("drissa half-D1 pal")
        << "drissa" << QStringList() << QStringList() << true << 2 << -1 << "1:0" << 1
        << QStringList{player(0, 0, "input=1:norm=PAL-BG:width=720:height=288:outfmt=yuy2:", 0,
                              "-vf tile=1:1 -vo x11 -zoom -nokeepaspect")}
        << QStringList{"0 'cam 1' 150,10 730x586"} << "-";

    // Resolution index 2 means something else on this board: 640 pixels wide and the planar 422p
    // format, where the previous row has 720 and yuy2. The index has to be read together with the
    // board.
    QTest::newRow("torvic planar 640x240")
        << "torvic" << QStringList() << QStringList() << false << 2 << -1 << "4:0" << 1
        << QStringList{player(0, 3, "input=1:norm=NTSC-M:width=640:height=240:outfmt=422p:", 0,
                              "-vf tile=1:1 -vo x11 -zoom -nokeepaspect")}
        << QStringList{"0 'cam 4' 150,50 730x490"} << "-";

    // The cells stay the same size under PAL, but the logo grows from 320x240 to 352x278.
    QTest::newRow("torvic plus CIF pal")
        << "torvicplus" << QStringList() << QStringList() << true << 1 << -1 << "1:0 2:0" << 1
        << QStringList{player(0, 0, "input=1:norm=PAL-BG:width=352:height=288:outfmt=yuy2:"),
                       player(1, 1, "input=1:norm=PAL-BG:width=352:height=288:outfmt=yuy2:")}
        << QStringList{"0 'cam 1' 160,10 362x303", "1 'cam 2' 522,10 362x303"} << "160,338 352x278";

    // Interleaved pictures arrive as full D1 frames and are put together by the player's filter,
    // two by two, so just the head of the argument list differs from a plain picture.
    const QString tiled = "-vf tile=2:2:4:0:0,scale=720:-3 -vo x11 -zoom -keepaspect";
    QTest::newRow("torvic plus interleaved, cameras 1 and 5")
        << "torvicplus" << QStringList() << QStringList() << false << 3 << -1 << "1:0 5:0" << 1
        << QStringList{player(0, 0, kNtscD1, 0, tiled), player(1, 4, kNtscD1, 0, tiled)}
        << QStringList{"0 'cam 1' 160,10 362x303", "1 'cam 5' 522,10 362x303"} << "160,338 320x240";

    // Eight cameras are requested but cameras 1 and 5 alone survive, so the expected result equals
    // that of the row before.
    QTest::newRow("torvic plus interleaved narrows eight to two")
        << "torvicplus" << QStringList() << QStringList() << false << 3 << -1
        << "1:0 2:0 3:0 4:0 5:0 6:0 7:0 8:0" << 1
        << QStringList{player(0, 0, kNtscD1, 0, tiled), player(1, 4, kNtscD1, 0, tiled)}
        << QStringList{"0 'cam 1' 160,10 362x303", "1 'cam 5' 522,10 362x303"} << "160,338 320x240";

    // START is pressed without the camera dialog here. The picture is titled camera 1 yet plays
    // node 7, so the rule of camera number minus one doesn't hold for this board.
    QTest::newRow("wumbel D1 pass-through")
        << "wumbel" << QStringList() << QStringList() << false << -1 << -1 << "-" << 1
        << QStringList{player(0, 7, kNtscD1)}
        << QStringList{"0 'Pass-Thru mode:cam 1' 150,50 730x490"} << "-";

    // This board's format text has no input= part and a shorter norm name, so kNtscD1 can't be
    // used. Its dock is 20 pixels taller than the 480-line frame, not 10.
    QTest::newRow("quelbar D1") << "quelbarplus" << QStringList() << QStringList() << false << -1
                                << -1 << "-" << 1
                                << QStringList{player(
                                       0, 0, "norm=NTSC:width=720:height=480:outfmt=yuy2:")}
                                << QStringList{"0 'cam 1' 150,50 730x500"} << "-";

    // The capture size follows the configuration record: 1056x720 is three times 352x240 in both
    // directions. The dock stays at 730x500, so the size of the picture on screen doesn't depend
    // on the interleaving.
    QTest::newRow("quelbar 8-frame interleave")
        << "quelbarplus" << QStringList()
        << QStringList{"current_video_mode_select=2", "interleaved_mode[0][0]=6"} << false << -1
        << -1 << "-" << 1
        << QStringList{player(0, 0, "norm=NTSC:width=1056:height=720:outfmt=yuy2:")}
        << QStringList{"0 'cam 1' 150,50 730x500"} << "-";

    // Here the frame is 704x480, twice 352x240 in both directions.
    QTest::newRow("quelbar 4-frame CIF interleave")
        << "quelbarplus" << QStringList()
        << QStringList{"current_video_mode_select=2", "interleaved_mode[0][0]=5",
                       "interleaved_video_size=1"}
        << false << -1 << -1 << "-" << 1
        << QStringList{player(0, 0, "norm=NTSC:width=704:height=480:outfmt=yuy2:")}
        << QStringList{"0 'cam 1' 150,50 730x500"} << "-";

    // 1408x1152 is four times 352x288 each way. The standard comes from the record, so the pal
    // column stays false and the PAL button is left alone.
    QTest::newRow("quelbar 16CIF pal")
        << "quelbarplus" << QStringList()
        << QStringList{"current_video_mode_select=3", "quelbar_video_standard=1"} << false << -1
        << -1 << "-" << 1
        << QStringList{player(0, 0, "norm=PAL:width=1408:height=1152:outfmt=yuy2:")}
        << QStringList{"0 'cam 1' 150,10 730x596"} << "-";

    // 1440x960 is twice 720x480 each way, still shown in the same 730x500 dock.
    QTest::newRow("quelbar 4D1") << "quelbarplus" << QStringList()
                                 << QStringList{"current_video_mode_select=4"} << false << -1 << -1
                                 << "-" << 1
                                 << QStringList{player(
                                        0, 0, "norm=NTSC:width=1440:height=960:outfmt=yuy2:")}
                                 << QStringList{"0 'cam 1' 150,50 730x500"} << "-";
}

void PreviewWindowTest::pictures() {
    QFETCH(QString, board);
    QFETCH(QStringList, state);
    QFETCH(QStringList, config);
    QFETCH(bool, pal);
    QFETCH(int, resolution);
    QFETCH(int, audioChannel);
    QFETCH(QString, cameras);
    QFETCH(int, card);
    QFETCH(QStringList, players);
    QFETCH(QStringList, docks);
    QFETCH(QString, logo);

    PreviewRig::resetBoard(board, state);
    // The entry is split at its first equals sign: "interleaved_mode[0][0]=6" gives that field
    // name and the value 6. These edits follow resetBoard(), which writes fresh state, and come
    // before the window exists, so it finds them however early it reads the record.
    for (const QString& field : config)
        PreviewRig::setConfigField(field.section('=', 0, 0), field.section('=', 1));
    auto window = rig.openWindow();
    if (pal) widget<QRadioButton>(*window, "palButton")->setChecked(true);
    if (resolution >= 0)
        widget<QComboBox>(*window, "resolutionComboBox")->setCurrentIndex(resolution);
    if (audioChannel >= 0) {
        widget<QCheckBox>(*window, "audioDownStreamCheckBox")->setChecked(true);
        widget<QComboBox>(*window, "audioChannelComboBox")->setCurrentIndex(audioChannel);
    }
    if (cameras == QLatin1String("-"))
        widget<QPushButton>(*window, "startButton")->click();
    else
        rig.applyCameras(cameras, card);

    // The wait also fails when too many players start, so the lines found are printed to show
    // which one is missing or extra.
    QVERIFY2(PreviewRig::waitForPlayers(players.size()),
             qPrintable(PreviewRig::playerLines().join('\n')));
    QCOMPARE(rig.playersByDock(*window), players);
    QCOMPARE(visibleDocks(*window), docks);
    // The fetched variable logo hides the helper function of the same name, so the call needs the
    // leading colons.
    QCOMPARE(::logo(*window), logo);
    QCOMPARE(PreviewRig::runningPlayers(), players.size());
    QCOMPARE(window->windowTitle(), QStringLiteral("Nomvex Linux - card %1").arg(card));
    // No row expects a message box, so one answered while the window was built or started fails
    // the row too.
    QCOMPARE(rig.messages, QStringList());
}

void PreviewWindowTest::startTwiceStartsNothingMore() {
    PreviewRig::resetBoard("drissa");
    auto window = rig.openWindow();
    rig.applyCameras("1:0 2:1");
    QVERIFY(PreviewRig::waitForPlayers(2));
    widget<QPushButton>(*window, "startButton")->click();
    // The log still holds the first two lines, so the total must stay at 2. The wait includes a
    // quiet period, which gives a wrongly started third player time to show up.
    QVERIFY(PreviewRig::waitForPlayers(2));
    QCOMPARE(PreviewRig::runningPlayers(), 2);
}

void PreviewWindowTest::emptyListStillStreams() {
    PreviewRig::resetBoard("drissa");
    auto window = rig.openWindow();
    rig.applyCameras("");
    // With a count of zero this passes once the log has stayed empty for the quiet period.
    QVERIFY(PreviewRig::waitForPlayers(0));
    QCOMPARE(visibleDocks(*window), QStringList());
    QCOMPARE(logo(*window), QString("-"));
    // The format controls are locked although no player runs, so the window counts as streaming
    // and needs a STOP to unlock them.
    QCOMPARE(formatControls(*window), QString("000000000"));

    widget<QPushButton>(*window, "stopButton")->click();
    // The 16CIF and 4D1 radios come back on the Quelbar+ board only.
    QCOMPARE(formatControls(*window), QString("111110011"));
}

void PreviewWindowTest::stopHidesDocksAndEndsPlayers_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("cameras");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("controlsAfterStop");

    QTest::newRow("one picture") << "drissa"
                                 << "5:0" << 1 << "111110011";
    QTest::newRow("three pictures and the logo") << "torvic"
                                                 << "1:0 3:0 8:0" << 3 << "111110011";
    QTest::newRow("six pictures") << "drissa"
                                  << "1:0 2:1 3:0 4:1 5:0 6:1" << 6 << "111110011";
    // This is the one board where the 16CIF and 4D1 buttons are enabled after STOP, so all nine
    // digits are 1.
    QTest::newRow("quelbar") << "quelbarplus"
                             << "-" << 1 << "111111111";
}

void PreviewWindowTest::stopHidesDocksAndEndsPlayers() {
    QFETCH(QString, board);
    QFETCH(QString, cameras);
    QFETCH(int, count);
    QFETCH(QString, controlsAfterStop);

    PreviewRig::resetBoard(board);
    auto window = rig.openWindow();
    if (cameras == QLatin1String("-"))
        widget<QPushButton>(*window, "startButton")->click();
    else
        rig.applyCameras(cameras);
    QVERIFY(PreviewRig::waitForPlayers(count));
    QCOMPARE(PreviewRig::runningPlayers(), count);
    QCOMPARE(visibleDocks(*window).size(), count);
    QCOMPARE(formatControls(*window), QString("000000000"));

    widget<QPushButton>(*window, "stopButton")->click();
    // There is no wait here on purpose: the stop handler must have ended the players by the time
    // click() returns.
    QCOMPARE(PreviewRig::runningPlayers(), 0);
    QCOMPARE(visibleDocks(*window), QStringList());
    QCOMPARE(logo(*window), QString("-"));
    QCOMPARE(formatControls(*window), controlsAfterStop);
    QCOMPARE(window->windowTitle(), QString("Nomvex Linux - card 1"));

    // The next START shows the same pictures again.
    widget<QPushButton>(*window, "startButton")->click();
    // The lines of the first run are still in the log, so three pictures give 6 lines but only 3
    // live processes.
    QVERIFY(PreviewRig::waitForPlayers(2 * count));
    QCOMPARE(PreviewRig::runningPlayers(), count);
}

void PreviewWindowTest::closingWindowEndsPlayers() {
    PreviewRig::resetBoard("torvic");
    auto window = rig.openWindow();
    rig.applyCameras("1:0 2:0 3:0 4:0 5:0");
    QVERIFY(PreviewRig::waitForPlayers(5));
    QCOMPARE(PreviewRig::runningPlayers(), 5);
    // The window object lives on until the end of the test, so it is the closing and not the
    // destructor that has to end the players.
    QVERIFY(window->close());
    QCOMPARE(PreviewRig::runningPlayers(), 0);
}

void PreviewWindowTest::destroyingWindowEndsPlayers() {
    PreviewRig::resetBoard("drissa");
    auto window = rig.openWindow();
    rig.applyCameras("1:0 8:1");
    QVERIFY(PreviewRig::waitForPlayers(2));
    QCOMPARE(PreviewRig::runningPlayers(), 2);
    // Each call covers one message, and there are two players. An expected message that never
    // comes fails the test, so the number of calls has to match the number of pictures.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("QProcess: Destroyed while process .* is still running"));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("QProcess: Destroyed while process .* is still running"));
    window.reset();
    QCOMPARE(PreviewRig::runningPlayers(), 0);
}

void PreviewWindowTest::soundCardLookup_data() {
    QTest::addColumn<QString>("asoundCard");
    QTest::addColumn<bool>("catMissing");
    QTest::addColumn<QString>("soundDevice");
    QTest::addColumn<QStringList>("messages");

    // Both ways of not finding the card give this message. The lookup then yields -1, and the
    // player is still started, with hw.-1,0 as its device.
    const QString notFound =
        "Error: cannot find alsa device!\nMake sure that the alsa device module has been "
        "loaded(modprobe)";
    QTest::newRow("card 3") << "3" << false << "hw.3,0" << QStringList();
    QTest::newRow("card 0") << "0" << false << "hw.0,0" << QStringList();
    QTest::newRow("no board card") << "nocard" << false << "hw.-1,0" << QStringList{notFound};
    QTest::newRow("no card list") << "missing" << false << "hw.-1,0" << QStringList{notFound};
    // The list can't be read when the cat command isn't found, which has a message of its own even
    // though the simulated card exists.
    QTest::newRow("cat missing") << "3" << true << "hw.-1,0"
                                 << QStringList{
                                        "Error: cannot open /proc/asound/cards while trying to "
                                        "find alsa device card number!\n"};
}

void PreviewWindowTest::soundCardLookup() {
    QFETCH(QString, asoundCard);
    QFETCH(bool, catMissing);
    QFETCH(QString, soundDevice);
    QFETCH(QStringList, messages);

    PreviewRig::resetBoard("torvic", {"asound_card " + asoundCard});
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir emptyDir;
    // An empty directory as PATH hides every command looked up by name while the window is being
    // built, which is when the sound card is searched for.
    if (catMissing) qputenv("PATH", emptyDir.path().toUtf8());
    auto window = rig.openWindow();
    // PATH is restored before the first check, because a failing QCOMPARE returns at once and
    // would leave the later rows and tests without their commands.
    qputenv("PATH", path);
    QCOMPARE(rig.messages, messages);

    widget<QCheckBox>(*window, "audioDownStreamCheckBox")->setChecked(true);
    rig.applyCameras("2:0");
    QVERIFY(PreviewRig::waitForPlayers(1));
    // The channel box is left at its initial entry, which gives the 0 after the comma. Camera 2 is
    // the first picture and therefore carries the sound.
    QCOMPARE(rig.playersByDock(*window),
             QStringList{player(0, 1,
                                kNtscD1 + "buffersize=96:alsa=1:adevice=" + soundDevice +
                                    ":audiorate=48000:immediatemode=0:amode=1")});
}

void PreviewWindowTest::outputDriverChoice() {
    PreviewRig::resetBoard("drissa");
    auto window = rig.openWindow();
    QAction* choose = outputDriverAction(*window);
    const QString question =
        "Mplayer Video Output Driver|Which video output driver do you want to use?";

    rig.answer = "Xv";
    choose->trigger();
    QCOMPARE(rig.messages, QStringList{question});
    widget<QPushButton>(*window, "startButton")->click();
    QVERIFY(PreviewRig::waitForPlayers(1));
    // The driver is part of a player's argument list, so the choice is locked while pictures run
    // and released by STOP.
    QVERIFY(!choose->isEnabled());
    widget<QPushButton>(*window, "stopButton")->click();
    QVERIFY(choose->isEnabled());

    rig.answer = "X11";
    choose->trigger();
    // Messages are cleared only between tests, so the second question is added to the first.
    QCOMPARE(rig.messages, (QStringList{question, question}));
    widget<QPushButton>(*window, "startButton")->click();
    QVERIFY(PreviewRig::waitForPlayers(2));
    // Xv was used first but is expected last: both runs used dock 0, and the lines come back
    // sorted, not in log order.
    QCOMPARE(rig.playersByDock(*window),
             (QStringList{player(0, 0, kNtscD1, 0, "-vf tile=1:1 -vo x11 -zoom -keepaspect"),
                          player(0, 0, kNtscD1, 0, "-vf tile=1:1 -vo xv -zoom -keepaspect")}));
}

void PreviewWindowTest::interleavedListIsPrinted_data() {
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("players");
    QTest::addColumn<QByteArray>("printed");

    // STOP with the initial list (camera 1), then START with the new one.
    QTest::newRow("interleaved") << 3 << 2
                                 << QByteArray(
                                        "Update cameraList = 0x1, numCameraSel = 1 \n"
                                        "Update cameraList = 0x101, numCameraSel = 2 \n");
    QTest::newRow("D1") << 0 << 4 << QByteArray();
}

void PreviewWindowTest::interleavedListIsPrinted() {
    QFETCH(int, resolution);
    QFETCH(int, players);
    QFETCH(QByteArray, printed);

    PreviewRig::resetBoard("torvicplus");
    auto window = rig.openWindow();
    widget<QComboBox>(*window, "resolutionComboBox")->setCurrentIndex(resolution);

    QTemporaryFile output;
    QVERIFY(output.open());
    // Text still buffered belongs to the real output. Without this flush it would end up in the
    // temporary file and spoil the comparison.
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    dup2(output.handle(), STDOUT_FILENO);
    rig.applyCameras("1:0 2:0 5:0 6:0");
    // The captured lines may still sit in the buffer and must be flushed before the descriptor is
    // switched back. No check stands between the two switches, since an early return would leave
    // standard output redirected.
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);

    QVERIFY(PreviewRig::waitForPlayers(players));
    // The duplicated descriptor shares its file position with the temporary file, so reading has
    // to be moved back to the start.
    QVERIFY(output.seek(0));
    QCOMPARE(output.readAll(), printed);
}

QTEST_MAIN(PreviewWindowTest)
#include "preview_window_test.moc"
