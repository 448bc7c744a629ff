// The player's command line for one picture: capture formats per board and
// mode, capture nodes per card, sound options and the whole argument list.
#include <QTest>

#include "boardtype.h"
#include "playercommand.h"

// Declares PreviewSettings to Qt's meta-type system, because argumentList_data stores whole
// settings objects in a table column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PreviewSettings)

namespace {

// Sets only the board and the norm. The other fields keep the defaults of PreviewSettings, and
// expected texts below depend on them: the first row of argumentList_data expects x11 output and
// the D1 size without setting either.
PreviewSettings board(int boardType, bool ntsc = true) {
    PreviewSettings s;
    s.boardType = boardType;
    s.isNTSC = ntsc;
    return s;
}

// The option text after the device number, without sound.
QString formatOf(const PreviewSettings& s) {
    // Slot 0 on the default card gives device number 0, so one fixed prefix serves all boards in
    // the table.
    const QString options = captureOptions(s, 0, false);
    const QString prefix = QStringLiteral("driver=v4l2:device=/dev/video0");
    // If the prefix is missing, the whole text comes back behind a "<". The expected formats start
    // with a colon, so such a result cannot match, and the failure message still shows the
    // complete option text.
    return options.startsWith(prefix) ? options.mid(prefix.size()) : QStringLiteral("<") + options;
}

}  // namespace

// Qt Test calls each _data slot first and then runs the slot of the same name once per row.
class PreviewCommandTest : public QObject {
    Q_OBJECT
private slots:
    void captureFormat_data();
    void captureFormat();
    void captureNode_data();
    void captureNode();
    void argumentList_data();
    void argumentList();
};

// The values streamed into a row must follow the columns in order and type. The board constants
// are therefore cast to int, the type of the boardType column.
void PreviewCommandTest::captureFormat_data() {
    using R = ResolutionChoice;
    QTest::addColumn<int>("boardType");
    QTest::addColumn<bool>("ntsc");
    QTest::addColumn<ResolutionChoice>("resolution");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("interleavedMode");
    QTest::addColumn<int>("interleavedSize");
    QTest::addColumn<QString>("expected");

    const QString d1Ntsc = ":input=1:norm=NTSC-M:width=720:height=480:outfmt=yuy2:";
    const QString d1Pal = ":input=1:norm=PAL-BG:width=720:height=576:outfmt=yuy2:";
    // CIF changes its width with the norm as well as its height: 320x240 for NTSC, 352x288 for
    // PAL. D1 is 720 wide in both.
    const QString cifNtsc = ":input=1:norm=NTSC-M:width=320:height=240:outfmt=yuy2:";
    const QString cifPal = ":input=1:norm=PAL-BG:width=352:height=288:outfmt=yuy2:";
    // While the mode is 0, the resolution choice decides the format on the Drissa and Torvic
    // boards.
    QTest::newRow("drissa D1 ntsc") << int(Drissa_EVK) << true << R::D1 << 0 << 0 << 0 << d1Ntsc;
    QTest::newRow("drissa D1 pal") << int(Drissa_EVK) << false << R::D1 << 0 << 0 << 0 << d1Pal;
    QTest::newRow("drissa CIF list item")
        << int(Drissa_EVK) << true << R::Cif << 0 << 0 << 0 << cifNtsc;
    QTest::newRow("torvic CIF list item pal")
        << int(Torvic_EVK) << false << R::Cif << 0 << 0 << 0 << cifPal;
    // Mode 1 yields the CIF size although the resolution says D1, so the mode overrides the list.
    // The next row expects the same of mode 2 on another board.
    QTest::newRow("wumbel CIF radio")
        << int(Drissa_Wumbel) << true << R::D1 << 1 << 0 << 0 << cifNtsc;
    QTest::newRow("torvic plus window mode 2 pal")
        << int(Torvic_Plus_EVK) << false << R::D1 << 2 << 0 << 0 << cifPal;
    // Half-D1 keeps the full width and halves the lines: 480 / 2 = 240 here and 576 / 2 = 288 in
    // the PAL row.
    QTest::newRow("drissa half-D1 ntsc")
        << int(Drissa_EVK) << true << R::HalfD1 << 0 << 0 << 0
        << ":input=1:norm=NTSC-M:width=720:height=240:outfmt=yuy2:";
    QTest::newRow("drissa half-D1 pal") << int(Drissa_EVK) << false << R::HalfD1 << 0 << 0 << 0
                                        << ":input=1:norm=PAL-BG:width=720:height=288:outfmt=yuy2:";
    // The planar choice changes the pixel format too, from yuy2 to 422p, and has half the lines of
    // its norm.
    QTest::newRow("torvic planar ntsc") << int(Torvic_EVK) << true << R::Planar640 << 0 << 0 << 0
                                        << ":input=1:norm=NTSC-M:width=640:height=240:outfmt=422p:";
    QTest::newRow("torvic plus planar pal")
        << int(Torvic_Plus_EVK) << false << R::Planar640 << 0 << 0 << 0
        << ":input=1:norm=PAL-BG:width=640:height=288:outfmt=422p:";
    // The interleaved choice captures in the plain D1 format while the mode is 0.
    QTest::newRow("torvic plus interleaved item")
        << int(Torvic_Plus_EVK) << true << R::Interleaved << 0 << 0 << 0 << d1Ntsc;

    // The Quelbar texts carry no input= part and use the short norm names NTSC and PAL, so they
    // cannot share the strings above.
    const QString qD1Ntsc = ":norm=NTSC:width=720:height=480:outfmt=yuy2:";
    const QString qD1Pal = ":norm=PAL:width=720:height=576:outfmt=yuy2:";
    // Two D1 pictures in each direction: 2 x 720 = 1440, with 2 x 480 = 960 lines for NTSC and 2 x
    // 576 = 1152 for PAL.
    const QString q1440Ntsc = ":norm=NTSC:width=1440:height=960:outfmt=yuy2:";
    const QString q1440Pal = ":norm=PAL:width=1440:height=1152:outfmt=yuy2:";
    // Four 352-wide CIF pictures in each direction: 4 x 352 = 1408, with 4 x 240 = 960 or 4 x 288
    // = 1152 lines. Only the width tells this apart from the 1440 formats.
    const QString q1408Ntsc = ":norm=NTSC:width=1408:height=960:outfmt=yuy2:";
    const QString q1408Pal = ":norm=PAL:width=1408:height=1152:outfmt=yuy2:";
    QTest::newRow("quelbar D1") << int(Qeulbarplus_EVK) << true << R::D1 << 0 << 0 << 0 << qD1Ntsc;
    QTest::newRow("quelbar tiled CIF pal")
        << int(Qeulbarplus_EVK) << false << R::D1 << 1 << 0 << 0 << qD1Pal;
    // The resolution list never decides the Quelbar+ format.
    QTest::newRow("quelbar ignores list index")
        << int(Qeulbarplus_EVK) << true << R::SixteenCif << 0 << 0 << 0 << qD1Ntsc;
    // In mode 2 the two interleave columns decide. Size 1 stands for CIF parts here, so the frame
    // is 2 x 352 = 704 by 2 x 240 = 480.
    QTest::newRow("quelbar 2-frame CIF") << int(Qeulbarplus_EVK) << true << R::D1 << 2 << 4 << 1
                                         << ":norm=NTSC:width=704:height=480:outfmt=yuy2:";
    QTest::newRow("quelbar 4-frame CIF pal") << int(Qeulbarplus_EVK) << false << R::D1 << 2 << 5
                                             << 1 << ":norm=PAL:width=704:height=576:outfmt=yuy2:";
    // The same interleave mode with size 0 uses D1 parts and doubles 720x480 to 1440x960.
    QTest::newRow("quelbar 2-frame D1")
        << int(Qeulbarplus_EVK) << true << R::D1 << 2 << 4 << 0 << q1440Ntsc;
    QTest::newRow("quelbar 4-frame D1 pal")
        << int(Qeulbarplus_EVK) << false << R::D1 << 2 << 5 << 0 << q1440Pal;
    // Eight and nine frames both use a 3 x 3 arrangement of CIF parts: 3 x 352 = 1056 by 3 x 240 =
    // 720, or 3 x 288 = 864 lines for PAL.
    QTest::newRow("quelbar 8-frame") << int(Qeulbarplus_EVK) << true << R::D1 << 2 << 6 << 0
                                     << ":norm=NTSC:width=1056:height=720:outfmt=yuy2:";
    QTest::newRow("quelbar 9-frame pal") << int(Qeulbarplus_EVK) << false << R::D1 << 2 << 7 << 1
                                         << ":norm=PAL:width=1056:height=864:outfmt=yuy2:";
    // This row has size 1 and the PAL row below has size 0, yet both expect the 1408 width: the
    // size column does not matter for 16 frames.
    QTest::newRow("quelbar 16-frame")
        << int(Qeulbarplus_EVK) << true << R::D1 << 2 << 8 << 1 << q1408Ntsc;
    QTest::newRow("quelbar 16-frame pal")
        << int(Qeulbarplus_EVK) << false << R::D1 << 2 << 8 << 0 << q1408Pal;
    // The line-interleave modes 3 and 11 keep the plain D1 frame.
    QTest::newRow("quelbar 4-line interleave")
        << int(Qeulbarplus_EVK) << true << R::D1 << 2 << 3 << 0 << qD1Ntsc;
    QTest::newRow("quelbar 8-line 16 bits pal")
        << int(Qeulbarplus_EVK) << false << R::D1 << 2 << 11 << 0 << qD1Pal;
    // Modes 3 and 4 fix the frame by themselves, 1408 wide for 16CIF and 1440 wide for 4D1, with
    // both interleave columns at 0.
    QTest::newRow("quelbar 16CIF")
        << int(Qeulbarplus_EVK) << true << R::D1 << 3 << 0 << 0 << q1408Ntsc;
    QTest::newRow("quelbar 16CIF pal")
        << int(Qeulbarplus_EVK) << false << R::D1 << 3 << 0 << 0 << q1408Pal;
    QTest::newRow("quelbar 4D1") << int(Qeulbarplus_EVK) << true << R::D1 << 4 << 0 << 0
                                 << q1440Ntsc;
    QTest::newRow("quelbar 4D1 pal")
        << int(Qeulbarplus_EVK) << false << R::D1 << 4 << 0 << 0 << q1440Pal;
}

void PreviewCommandTest::captureFormat() {
    QFETCH(int, boardType);
    QFETCH(bool, ntsc);
    QFETCH(ResolutionChoice, resolution);
    QFETCH(int, mode);
    QFETCH(int, interleavedMode);
    QFETCH(int, interleavedSize);
    QFETCH(QString, expected);

    PreviewSettings s = board(boardType, ntsc);
    s.resolution = resolution;
    s.current_video_mode_select = mode;
    // The table holds plain ints, while the settings fields are unsigned, hence the casts.
    s.interleavedMode = static_cast<quint32>(interleavedMode);
    s.interleavedVideoSize = static_cast<quint32>(interleavedSize);
    QCOMPARE(formatOf(s), expected);
}

// Card and slot count from 0, while "card" and "camera" in the row names count from 1. The node is
// the slot plus a per-card step that differs by board.
void PreviewCommandTest::captureNode_data() {
    QTest::addColumn<int>("boardType");
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("device");

    QTest::newRow("drissa card 1 camera 1") << int(Drissa_EVK) << 0 << 0 << "/dev/video0:";
    // The step is 16 on this board: 1 x 16 + 2 = 18.
    QTest::newRow("drissa card 2 camera 3") << int(Drissa_EVK) << 1 << 2 << "/dev/video18:";
    // The step is 8 here, 8 + 7 = 15, and the row name gives the slot as it is counted in the
    // code.
    QTest::newRow("wumbel card 2 slot 7") << int(Drissa_Wumbel) << 1 << 7 << "/dev/video15:";
    QTest::newRow("torvic plus card 1 camera 8")
        << int(Torvic_Plus_EVK) << 0 << 7 << "/dev/video7:";
    // The step is 9 on this board, 9 + 2 = 11, and also on the Quelbar board below, 9 + 0 = 9.
    QTest::newRow("torvic card 2 camera 3") << int(Torvic_EVK) << 1 << 2 << "/dev/video11:";
    QTest::newRow("quelbar card 2 camera 1") << int(Qeulbarplus_EVK) << 1 << 0 << "/dev/video9:";
}

void PreviewCommandTest::captureNode() {
    QFETCH(int, boardType);
    QFETCH(int, card);
    QFETCH(int, slot);
    QFETCH(QString, device);

    PreviewSettings s = board(boardType);
    s.selectedCard = card;
    const QString options = captureOptions(s, slot, false);
    // The colon that ends each expected device closes the number; without it "/dev/video1" would
    // also accept video11. The full options are printed on failure because the check itself only
    // yields true or false.
    QVERIFY2(options.startsWith(QStringLiteral("driver=v4l2:device=") + device),
             qPrintable(options));
}

void PreviewCommandTest::argumentList_data() {
    QTest::addColumn<PreviewSettings>("settings");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("input");
    QTest::addColumn<bool>("withSound");
    QTest::addColumn<QStringList>("expected");

    PreviewSettings drissa = board(Drissa_EVK);
    // Neighbouring string literals without a comma join into one list element, so the whole driver
    // text is a single argument after -tv.
    QTest::newRow("drissa D1, x11, input 0")
        << drissa << 0 << 0 << false
        << QStringList{"-wid",
                       "4194311",
                       "-vf",
                       "tile=1:1",
                       "-vo",
                       "x11",
                       "-zoom",
                       "-keepaspect",
                       "-tv",
                       "driver=v4l2:device=/dev/"
                       "video0:input=1:norm=NTSC-M:width=720:height=480:outfmt=yuy2:",
                       "tv:///0"};

    PreviewSettings halfD1 = board(Drissa_EVK, false);
    halfD1.resolution = ResolutionChoice::HalfD1;
    halfD1.isXvSelected = true;
    halfD1.selectedCard = 1;
    QTest::newRow("drissa half-D1 pal, xv, card 2 input 1")
        << halfD1 << 3 << 1 << false
        << QStringList{"-wid",
                       "4194311",
                       "-vf",
                       "tile=1:1",
                       "-vo",
                       "xv",
                       "-zoom",
                       "-nokeepaspect",
                       "-tv",
                       "driver=v4l2:device=/dev/"
                       "video19:input=1:norm=PAL-BG:width=720:height=288:outfmt=yuy2:",
                       "tv:///1"};

    // The sound device adds the card index to the ALSA number, 2 + 1 = 3, and takes the channel
    // index as it is, giving hw.3,3. The video node is 9 + 1 = 10.
    PreviewSettings sound = board(Torvic_EVK);
    sound.alsaCardNumber = 2;
    sound.selectedCard = 1;
    sound.audioChannelIndex = 3;
    QTest::newRow("torvic with sound of card 2, channel D")
        << sound << 1 << 0 << true
        << QStringList{
               "-wid",
               "4194311",
               "-vf",
               "tile=1:1",
               "-vo",
               "x11",
               "-zoom",
               "-keepaspect",
               "-tv",
               "driver=v4l2:device=/dev/"
               "video10:input=1:norm=NTSC-M:width=720:height=480:outfmt=yuy2:"
               "buffersize=96:alsa=1:adevice=hw.3,3:audiorate=48000:immediatemode=0:amode=1",
               "tv:///0"};

    // A failed sound-card lookup leaves -1; the options still follow.
    PreviewSettings noCard = board(Drissa_EVK);
    // Differs from the first row only in the sound flag. The card index 0 leaves the number at -1,
    // hence hw.-1,0.
    QTest::newRow("sound without a found card")
        << noCard << 0 << 0 << true
        << QStringList{
               "-wid",
               "4194311",
               "-vf",
               "tile=1:1",
               "-vo",
               "x11",
               "-zoom",
               "-keepaspect",
               "-tv",
               "driver=v4l2:device=/dev/"
               "video0:input=1:norm=NTSC-M:width=720:height=480:outfmt=yuy2:"
               "buffersize=96:alsa=1:adevice=hw.-1,0:audiorate=48000:immediatemode=0:amode=1",
               "tv:///0"};

    // Tiling depends on the slot as well as on the flag: these same settings expect a 2:2 tile
    // from four frames for slot 4 and the plain 1:1 tile for slot 1.
    PreviewSettings interleaved = board(Torvic_Plus_EVK);
    interleaved.is8D1_FrameInterleaved = true;
    QTest::newRow("8-D1 interleave tiles slot 4")
        << interleaved << 4 << 0 << false
        << QStringList{"-wid",
                       "4194311",
                       "-vf",
                       "tile=2:2:4:0:0,scale=720:-3",
                       "-vo",
                       "x11",
                       "-zoom",
                       "-keepaspect",
                       "-tv",
                       "driver=v4l2:device=/dev/"
                       "video4:input=1:norm=NTSC-M:width=720:height=480:outfmt=yuy2:",
                       "tv:///0"};
    QTest::newRow("8-D1 interleave leaves slot 1 untiled")
        << interleaved << 1 << 0 << false
        << QStringList{"-wid",
                       "4194311",
                       "-vf",
                       "tile=1:1",
                       "-vo",
                       "x11",
                       "-zoom",
                       "-keepaspect",
                       "-tv",
                       "driver=v4l2:device=/dev/"
                       "video1:input=1:norm=NTSC-M:width=720:height=480:outfmt=yuy2:",
                       "tv:///0"};

    PreviewSettings quelbar = board(Qeulbarplus_EVK, false);
    quelbar.current_video_mode_select = 4;
    quelbar.isXvSelected = true;
    QTest::newRow("quelbar 4D1 pal, xv")
        << quelbar << 0 << 0 << false
        << QStringList{
               "-wid",
               "4194311",
               "-vf",
               "tile=1:1",
               "-vo",
               "xv",
               "-zoom",
               "-keepaspect",
               "-tv",
               "driver=v4l2:device=/dev/video0:norm=PAL:width=1440:height=1152:outfmt=yuy2:",
               "tv:///0"};
}

void PreviewCommandTest::argumentList() {
    QFETCH(PreviewSettings, settings);
    QFETCH(int, slot);
    QFETCH(int, input);
    QFETCH(bool, withSound);
    QFETCH(QStringList, expected);

    // The last argument is the window id. It must equal the text after -wid in the expected lists,
    // so change both together. The comparison covers the order of the arguments too.
    QCOMPARE(playerArguments(settings, slot, input, withSound, 4194311), expected);
}

// No application object is created, since the tests only compare texts. The moc include must
// follow the class, because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same unit.
QTEST_APPLESS_MAIN(PreviewCommandTest)
#include "preview_command_test.moc"
