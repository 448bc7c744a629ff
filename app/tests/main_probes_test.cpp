// Board probes, their dispatcher and the vq3350 node opener against the
// simulated driver.
#include <QTest>

#include "boardprobes.h"
#include "boardtype.h"
#include "main_support.h"

using maintest::SimBoard;

// The probes need no window, so everything here works on return values, printed text and the
// simulator's log.
class ProbesTest : public QObject {
    Q_OBJECT

private slots:
    void probes_data();
    void probes();
    void dispatcherIgnoresUnknownTypes();
    void openIoDev_data();
    void openIoDev();
};

// One row is one simulated board, and all five probes are run against it. "card" counts from 0,
// but the node names differ by family: card 0 is /dev/vq3310-ioctl1 on the vq3310 side and
// /dev/vq3350-ioctl0 on the vq3350 side.
void ProbesTest::probes_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("state");
    // Read as five digits, one per probe: "00100" means that the third, Torvic Plus, answered true
    // and the other four false.
    QTest::addColumn<int>("card");
    // Which of Drissa, Wumbel, Torvic Plus, Torvic, Quelbar+ answer true.
    QTest::addColumn<QString>("answers");
    // Empty means that no control node may have opened. Otherwise this node must appear in the
    // log, even in rows where no probe answers true.
    QTest::addColumn<QString>("nodeOpened");

    QTest::newRow("drissa") << "drissa" << QStringList() << 0 << "10000"
                            << "/dev/vq3310-ioctl1";
    QTest::newRow("wumbel") << "wumbel" << QStringList() << 0 << "01000"
                            << "/dev/vq3310-ioctl1";
    QTest::newRow("torvic plus") << "torvicplus" << QStringList() << 0 << "00100"
                                 << "/dev/vq3350-ioctl0";
    QTest::newRow("torvic") << "torvic" << QStringList() << 0 << "00010"
                            << "/dev/vq3350-ioctl0";
    // The Torvic probe accepts more than one id: this value gives the same answer as the board's
    // usual one.
    QTest::newRow("torvic, other id") << "torvic" << QStringList{"vq3350_id 0x1858"} << 0 << "00010"
                                      << "/dev/vq3350-ioctl0";
    QTest::newRow("quelbar+") << "quelbarplus" << QStringList() << 0 << "00001"
                              << "/dev/video0";
    QTest::newRow("no board") << "none" << QStringList() << 0 << "00000"
                              << "";
    // Opening the node is not enough for a match; the id read from it decides.
    QTest::newRow("vq3310 answers a foreign id")
        << "drissa" << QStringList{"vq3310_id 0x12345678"} << 0 << "00000"
        << "/dev/vq3310-ioctl1";
    QTest::newRow("vq3310 register read fails")
        << "drissa" << QStringList{"fault VQ3310_IOC_READ_REGISTER fail"} << 0 << "00000"
        << "/dev/vq3310-ioctl1";
    // A request that returns 1 has not failed with -1, but it does not count as success either. A
    // probe that tested for negative results alone would answer true here.
    QTest::newRow("vq3350 id request returns 1")
        << "torvicplus" << QStringList{"fault VIDIOC_DBG_G_REGISTER one"} << 0 << "00000"
        << "/dev/vq3350-ioctl0";
    // This row and the next bracket the comparison: a longer name and a shorter one are both
    // refused, so a prefix match in either direction would fail.
    QTest::newRow("card name with more characters")
        << "quelbarplus" << QStringList{"querycap_card quelbar/quelbar+2"} << 0 << "00000"
        << "/dev/video0";
    QTest::newRow("card name cut short")
        << "quelbarplus" << QStringList{"querycap_card quelbar/quelbar"} << 0 << "00000"
        << "/dev/video0";
    QTest::newRow("drissa card 2") << "drissa" << QStringList{"board_cards 2"} << 1 << "10000"
                                   << "/dev/vq3310-ioctl2";
    QTest::newRow("torvic plus card 2")
        << "torvicplus" << QStringList{"board_cards 2"} << 1 << "00100"
        << "/dev/vq3350-ioctl1";
    // The board is present but has one card, so index 1 finds no node and the answer is false
    // rather than an error.
    QTest::newRow("second card absent") << "drissa" << QStringList() << 1 << "00000"
                                        << "";
}

void ProbesTest::probes() {
    QFETCH(QString, board);
    QFETCH(QStringList, state);
    QFETCH(int, card);
    QFETCH(QString, answers);
    QFETCH(QString, nodeOpened);

    SimBoard sim(board, state);
    // Asking all five probes catches one that claims another family's board. The order must match
    // the digits in "answers" and the types array below.
    const bool got[5] = {isBoardDrissa(card), isBoardWumbel(card), isBoardTorvicPlus(card),
                         isBoardTorvicOnly(card), isBoardQuelbarplus(card)};
    QString gotText;
    for (bool answer : got) gotText += answer ? '1' : '0';
    QCOMPARE(gotText, answers);

    // The dispatcher reaches the same probe for each board type.
    const BoardType types[5] = {Drissa_EVK, Drissa_Wumbel, Torvic_Plus_EVK, Torvic_EVK,
                                Qeulbarplus_EVK};
    // Compared with the direct call and not with a constant, so rows where the probe fails also
    // check that the dispatcher passes on the false.
    for (int i = 0; i < 5; ++i) QCOMPARE(checkBoardType(types[i], card), got[i]);

    // The unfiltered log is needed here because requests() drops the open and close lines that the
    // checks below rely on.
    const QStringList log = sim.log();
    if (nodeOpened.isEmpty()) {
        // No control node of any family exists.
        for (const QString& line : log)
            QVERIFY2(!(line.contains("-ioctl") && line.contains(" open -> 0")), qPrintable(line));
    } else {
        QVERIFY2(log.contains(nodeOpened + " open -> 0"), qPrintable(log.join('\n')));
    }
    // Every node that opened was closed again.
    QCOMPARE(log.filter(" open -> 0").size(), log.filter(" close -> 0").size());
}

// An unknown type is refused before any device is touched: the log, which would also show opens,
// stays empty. The -1 stands for numbers outside the enumeration.
void ProbesTest::dispatcherIgnoresUnknownTypes() {
    SimBoard sim("drissa");
    QVERIFY(!checkBoardType(UNKNOWN_BOARD_TYPE, 0));
    QVERIFY(!checkBoardType(-1, 0));
    QVERIFY(sim.log().isEmpty());
}

// A "fd" of 0 asks for the node to be opened; any other value means that the caller already has a
// descriptor. "printed" is compared exactly, down to the space before the exclamation mark and the
// final newline.
void ProbesTest::openIoDev_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<int>("fd");
    QTest::addColumn<int>("card");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("printed");

    QTest::newRow("card 1") << "torvicplus" << 0 << 0 << true
                            << "Open device /dev/vq3350-ioctl0 successfully!\n";
    QTest::newRow("card 2") << "torvicplus" << 0 << 1 << true
                            << "Open device /dev/vq3350-ioctl1 successfully!\n";
    QTest::newRow("missing node") << "none" << 0 << 0 << false
                                  << "Error: cannot open device /dev/vq3350-ioctl0 !\n";
    // The 7 is not an open descriptor. It is expected back unchanged, with nothing printed and
    // nothing logged.
    QTest::newRow("descriptor given") << "torvicplus" << 7 << 0 << false << "";
}

void ProbesTest::openIoDev() {
    QFETCH(QString, board);
    QFETCH(int, fd);
    QFETCH(int, card);
    QFETCH(bool, opens);
    QFETCH(QString, printed);

    SimBoard sim(board, {"board_cards 2"});
    // Started right before the call and ended by text() in the first check, so messages from
    // failing checks reach the real stdout.
    maintest::StdoutCapture out;
    const int result = open_io_dev(fd, card);
    QCOMPARE(out.text(), printed);
    // Three outcomes: the given descriptor comes back as it is, a successful open gives a positive
    // one, and a failed open gives -1.
    if (fd != 0)
        QCOMPARE(result, fd);
    else if (opens)
        QVERIFY(result > 0);
    else
        QCOMPARE(result, -1);
    if (opens) {
        // The 0 in the log marks a successful open and is not the descriptor, which the test has
        // just found to be above 0. The descriptor belongs to the caller, hence the close that
        // follows.
        QVERIFY2(sim.log().value(0).endsWith(" open -> 0"), qPrintable(sim.log().join('\n')));
        ::close(result);
    } else if (fd != 0) {
        QVERIFY(sim.log().isEmpty());
    }
}

// A QCoreApplication is enough here, so this test runs without a display.
QTEST_GUILESS_MAIN(ProbesTest)
#include "main_probes_test.moc"
