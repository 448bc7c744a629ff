// The older boards' model on the simulated board: which family it detects,
// what each request sends to which node, and the result a caller gets when
// the node is missing or the driver refuses.
#include <QTest>

#include "boardcontrol.h"
#include "main_support.h"

using maintest::SimBoard;
using Result = BoardControl::Result;

// Lets the result type travel through a QVariant, which the test data columns and QFETCH need.
Q_DECLARE_METATYPE(BoardControl::Result)

namespace {

// Gives an empty string when the logged requests match and the reason when they don't. Comparing
// it with QString() therefore prints the mismatch in the failure message.
QString traffic(const SimBoard& sim, const QStringList& expected) {
    QString why;
    if (!maintest::trafficMatches(sim.requests(), expected, &why)) return why;
    return {};
}

}  // namespace

class BoardControlTest : public QObject {
    Q_OBJECT

private slots:
    // The state lines adjust the simulated board before detection runs, so a row can keep the
    // board and change just one identifying value.
    void detect_data() {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QStringList>("state");
        QTest::addColumn<int>("detected");
        QTest::newRow("drissa") << "drissa" << QStringList() << int(Drissa_EVK);
        QTest::newRow("wumbel") << "wumbel" << QStringList() << int(Drissa_Wumbel);
        QTest::newRow("torvic plus") << "torvicplus" << QStringList() << int(Torvic_Plus_EVK);
        QTest::newRow("torvic") << "torvic" << QStringList() << int(Torvic_EVK);
        // A different vq3350 chip id still has to be detected as the same family, unlike the
        // unknown vq3310 id below, which gives no family at all.
        QTest::newRow("torvic, other chip id")
            << "torvic" << QStringList{"vq3350_id 0x1858"} << int(Torvic_EVK);
        QTest::newRow("quelbar+") << "quelbarplus" << QStringList() << int(Qeulbarplus_EVK);
        QTest::newRow("no board") << "none" << QStringList() << int(UNKNOWN_BOARD_TYPE);
        QTest::newRow("unknown vq3310 id")
            << "drissa" << QStringList{"vq3310_id 0x12345678"} << int(UNKNOWN_BOARD_TYPE);
        // One extra character at the end is enough to reject the card name, so a comparison of the
        // beginning alone would fail this row.
        QTest::newRow("longer V4L2 card name")
            << "quelbarplus" << QStringList{"querycap_card quelbar/quelbar+x"}
            << int(UNKNOWN_BOARD_TYPE);
    }
    void detect() {
        QFETCH(QString, board);
        QFETCH(QStringList, state);
        QFETCH(int, detected);
        SimBoard sim(board, state);
        // Compared as int because the expected column holds the board type as a plain number.
        QCOMPARE(int(BoardControl::detect(0, UNKNOWN_BOARD_TYPE)), detected);
    }

    // The vq3350 and vq3310 requests: node, fields, and the result for a
    // missing node, a refusal and a positive answer.
    void requests_data() {
        // Cards and channels count from 0 here while the row names count from 1. The node numbers
        // differ by chip: card 1 is /dev/vq3350-ioctl1 but /dev/vq3310-ioctl2.
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("request");  // standard ntsc|pal, interleave, passthru d1|cif
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<BoardControl::Result>("result");
        QTest::addColumn<QStringList>("traffic");

        const QString standard = "VQ3350_IOC_SET_VIDEO_STANDARD";
        // The standard is sent as its line count in arg1: 525 for NTSC and 625 for PAL.
        QTest::newRow("NTSC") << "torvicplus"
                              << "standard ntsc" << 0 << 0 << "" << Result::Ok
                              << QStringList{"/dev/vq3350-ioctl0 " + standard +
                                             " arg1=525 arg2=0 ret=0"};
        QTest::newRow("PAL on card 2")
            << "torvicplus"
            << "standard pal" << 1 << 0 << "" << Result::Ok
            << QStringList{"/dev/vq3350-ioctl1 " + standard + " arg1=625 arg2=0 ret=0"};
        // The driver did receive the request, so it is expected in the traffic even though the
        // result is a failure.
        QTest::newRow("standard refused")
            << "torvicplus"
            << "standard ntsc" << 0 << 0 << standard + " fail" << Result::RequestFailed
            << QStringList{"/dev/vq3350-ioctl0 " + standard};
        // A positive answer from the driver counts as success.
        QTest::newRow("standard answered 1")
            << "torvicplus"
            << "standard ntsc" << 0 << 0 << standard + " one" << Result::Ok
            << QStringList{"/dev/vq3350-ioctl0 " + standard};
        // When the open fails no request may be sent, hence the empty traffic list.
        QTest::newRow("vq3350 node missing")
            << "torvicplus"
            << "standard ntsc" << 0 << 0 << "open@/dev/vq3350-ioctl0 fail" << Result::NodeMissing
            << QStringList();
        QTest::newRow("8-D1 interleave")
            << "torvicplus"
            << "interleave" << 0 << 0 << "" << Result::Ok
            << QStringList{"/dev/vq3350-ioctl0 VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED"};
        QTest::newRow("8-D1 interleave refused")
            << "torvicplus"
            << "interleave" << 0 << 0 << "VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED fail"
            << Result::RequestFailed
            << QStringList{"/dev/vq3350-ioctl0 VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED"};

        const QString d1 = "VQ3310_IOC_SET_D1_PASSTHRU";
        const QString cif = "VQ3310_IOC_SET_CIF_PASSTHRU";
        // For D1 the channel goes out unchanged, so camera 6 is channel 5 and channel_select=5.
        // The register value tells the two pass-through kinds apart: 0x1 here and 0x0 for CIF.
        QTest::newRow("D1 pass-through, camera 6")
            << "wumbel"
            << "passthru d1" << 0 << 5 << "" << Result::Ok
            << QStringList{"/dev/vq3310-ioctl1 " + d1 + " channel_select=5 register_value=0x1"};
        // For CIF channel_select names a group of four instead of a camera: channel 3 is sent as
        // 1, and channel 0 in the next row as 0.
        QTest::newRow("8-CIF pass-through, last four, card 2")
            << "wumbel"
            << "passthru cif" << 1 << 3 << "" << Result::Ok
            << QStringList{"/dev/vq3310-ioctl2 " + cif + " channel_select=1 register_value=0x0"};
        QTest::newRow("8-CIF pass-through, first four")
            << "wumbel"
            << "passthru cif" << 0 << 0 << "" << Result::Ok
            << QStringList{"/dev/vq3310-ioctl1 " + cif + " channel_select=0 register_value=0x0"};
        // Only -1 is a refusal on the vq3310 node.
        QTest::newRow("pass-through answered 1")
            << "wumbel"
            << "passthru d1" << 0 << 2 << d1 + " one" << Result::Ok
            << QStringList{"/dev/vq3310-ioctl1 " + d1};
        QTest::newRow("pass-through refused")
            << "wumbel"
            << "passthru d1" << 0 << 2 << d1 + " fail" << Result::RequestFailed
            << QStringList{"/dev/vq3310-ioctl1 " + d1};
        QTest::newRow("vq3310 node missing")
            << "wumbel"
            << "passthru cif" << 0 << 0 << "open@/dev/vq3310-ioctl1 fail" << Result::NodeMissing
            << QStringList();
    }
    void requests() {
        QFETCH(QString, board);
        QFETCH(QString, request);
        QFETCH(int, card);
        QFETCH(int, channel);
        QFETCH(QString, fault);
        QFETCH(BoardControl::Result, result);
        QFETCH(QStringList, traffic);

        // The second card has to exist for the rows that use card index 1. A fault is in force
        // from the start, so detection runs under it too.
        QStringList state{"board_cards 2"};
        if (!fault.isEmpty()) state << "fault " + fault;
        SimBoard sim(board, state);
        const BoardControl control(BoardControl::detect(0, UNKNOWN_BOARD_TYPE));
        // Detection may talk to the board as well; clearing the log afterwards leaves only the
        // request under test in the comparison.
        sim.clearLog();

        Result got = Result::Ok;
        // Request names other than the two standards and interleave end up as pass-through, with
        // D1 chosen by an exact match and CIF otherwise.
        if (request == "standard ntsc" || request == "standard pal")
            got = control.setVideoStandard(card, request == "standard ntsc");
        else if (request == "interleave")
            got = control.setFrameInterleave8D1(card);
        else
            got = control.setPassThru(card, channel, request == "passthru d1");
        QCOMPARE(got, result);
        // The leading :: is needed because the fetched column named traffic hides the helper
        // function of the same name.
        QCOMPARE(::traffic(sim, traffic), QString());
    }

    // Each family's colour node for a camera of card 2, and the four
    // controls read, written and defaulted on one open of it.
    void colourNodes_data() {
        // The node depends on the family: for the same card and camera, the two Drissa boards use
        // /dev/video18 and the two Torvic boards /dev/video12.
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("node");
        QTest::newRow("drissa") << "drissa"
                                << "/dev/video18";
        QTest::newRow("wumbel") << "wumbel"
                                << "/dev/video18";
        QTest::newRow("torvic plus") << "torvicplus"
                                     << "/dev/video12";
        QTest::newRow("torvic") << "torvic"
                                << "/dev/video12";
    }
    void colourNodes() {
        QFETCH(QString, board);
        QFETCH(QString, node);
        // The simulator's colour state takes the bare node number, so /dev/video18 becomes 18.
        const QString number = node.mid(QStringLiteral("/dev/video").size());
        SimBoard sim(board, {"board_cards 2", "color " + number + " 100 200 300 400"});
        const BoardControl control(BoardControl::detect(0, UNKNOWN_BOARD_TYPE));
        sim.clearLog();

        // The start values differ from the simulated ones, so each of the four has to be filled in
        // by the read.
        ColourValues values{-1, -1, -1, -1};
        QCOMPARE(control.readColour(1, 2, values), Result::Ok);
        QCOMPARE(values, (ColourValues{100, 200, 300, 400}));
        QCOMPARE(control.writeColour(1, 2, {1, 2, 3, 4}), Result::Ok);
        // The defaults are written to the board and also returned through values, replacing the
        // 100 to 400 read before.
        QCOMPARE(control.writeDefaultColour(1, 2, values), Result::Ok);
        QCOMPARE(values, (ColourValues{6200, 5000, 5000, 5000}));

        // The expected traffic is built in call order: four reads, four writes with the values 1
        // to 4, then four writes of the defaults. Each group goes through the control ids in
        // ascending order.
        QStringList expected;
        for (const char* id : {"0x980900", "0x980901", "0x980902", "0x980903"})
            expected << node + " VIDIOC_G_CTRL id=" + id;
        int value = 1;
        for (const char* id : {"0x980900", "0x980901", "0x980902", "0x980903"})
            expected << node + " VIDIOC_S_CTRL id=" + id + " value=" + QString::number(value++);
        for (const QString& line : QStringList{"id=0x980900 value=6200", "id=0x980901 value=5000",
                                               "id=0x980902 value=5000", "id=0x980903 value=5000"})
            expected << node + " VIDIOC_S_CTRL " + line;
        QCOMPARE(traffic(sim, expected), QString());
        // Twelve requests but three opens: each call opens the node once for all four of its
        // controls.
        QCOMPARE(sim.log().filter(" open -> ").size(), 3);
    }

    // A node that does not open is the only colour failure, and it leaves
    // the caller's values alone; cameras and cards outside the tables have
    // no node at all.
    void colourNodeMissing_data() {
        // The first row has a node that refuses to open, the second a card the simulator was not
        // given, and the last two use indexes just past the end: camera 8 and card 2.
        QTest::addColumn<QStringList>("state");
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("camera");
        QTest::newRow("node gone") << QStringList{"fault open@/dev/video3 fail"} << 0 << 3;
        QTest::newRow("card 2 absent") << QStringList() << 1 << 0;
        QTest::newRow("no ninth camera") << QStringList() << 0 << 8;
        QTest::newRow("no third card") << QStringList() << 2 << 0;
    }
    void colourNodeMissing() {
        QFETCH(QStringList, state);
        QFETCH(int, card);
        QFETCH(int, camera);
        SimBoard sim("torvic", state);
        // The family is given directly, so the test does not depend on detection.
        const BoardControl control(Torvic_EVK);
        sim.clearLog();
        // The sevens are markers: if a failed read or default write touched any field, the
        // comparison below would show it.
        ColourValues values{7, 7, 7, 7};
        QCOMPARE(control.readColour(card, camera, values), Result::NodeMissing);
        QCOMPARE(control.writeDefaultColour(card, camera, values), Result::NodeMissing);
        QCOMPARE(values, (ColourValues{7, 7, 7, 7}));
        QCOMPARE(control.writeColour(card, camera, values), Result::NodeMissing);
        QCOMPARE(sim.requests(), QStringList());
    }
};

QTEST_MAIN(BoardControlTest)
#include "board_control_test.moc"
