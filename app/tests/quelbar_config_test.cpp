// The Quelbar+ configuration model on the simulated board: what each
// operation sends, what it keeps when the driver refuses, and the output-mode
// numbers as the driver stores them.
#include <QTest>
#include <cstring>

#include "main_support.h"
#include "quelbarconfig.h"

using maintest::SimBoard;
using Result = QuelbarConfig::Result;

// Qt needs these declarations to carry the enums in test data columns. They must stand at global
// scope and before the first use of either type in addColumn or QFETCH.
Q_DECLARE_METATYPE(QuelbarConfig::VideoMode)
Q_DECLARE_METATYPE(QuelbarConfig::Result)

namespace {

// Compares every byte, padding included, so a difference in a field that no test names is found
// too. This works only while the record is plain data without pointers to separately held values.
bool sameRecord(const quelbar_all_config_arg& a, const quelbar_all_config_arg& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Returns the reason for a mismatch, or an empty string if the requests match. Comparing the
// result with QString() makes a failing test print the reason instead of just "false".
QString expect(const SimBoard& sim, const QStringList& expected) {
    QString why;
    if (!maintest::trafficMatches(sim.requests(), expected, &why)) return why;
    return {};
}

}  // namespace

// Each test starts its own simulated board before it creates the model, so that requests, settings
// and faults never carry over from one test to another.
class QuelbarConfigTest : public QObject {
    Q_OBJECT

private slots:
    // Each mode travels to the driver as its number and comes back as the
    // same mode.
    void videoModeRoundTrip_data() {
        // The numbers are written out instead of being taken from the enum, so reordering the enum
        // fails here before it can change what the driver receives.
        QTest::addColumn<QuelbarConfig::VideoMode>("mode");
        QTest::addColumn<int>("stored");
        QTest::newRow("D1") << QuelbarConfig::D1 << 0;
        QTest::newRow("tiled CIF") << QuelbarConfig::TiledCIF << 1;
        QTest::newRow("interleaved") << QuelbarConfig::Interleaved << 2;
        QTest::newRow("16-CIF") << QuelbarConfig::SixteenCIF << 3;
        QTest::newRow("4-D1 frame interleave") << QuelbarConfig::FourD1 << 4;
    }
    void videoModeRoundTrip() {
        QFETCH(QuelbarConfig::VideoMode, mode);
        QFETCH(int, stored);
        SimBoard sim("quelbarplus");
        QuelbarConfig config;
        // write sends the whole record, so it is read first; the mode is then the only thing
        // changed in what goes back.
        QCOMPARE(config.read(), Result::Ok);
        config.setVideoMode(mode);
        QCOMPARE(config.write(), Result::Ok);
        // Asks the board itself, so the check does not depend on the model's own reading code.
        QCOMPARE(sim.toolOutput({"config", "current_video_mode_select"}).trimmed(),
                 QString::number(stored));

        // A second model has no memory of the mode that was set, so what it reports must have come
        // from the driver.
        QuelbarConfig other;
        QCOMPARE(other.read(), Result::Ok);
        QCOMPARE(other.videoMode(), int(mode));
        QVERIFY(sameRecord(other.record(), config.record()));
    }

    void loadFillsBothRecords() {
        // Channels 0 and 3 are swapped and the second preview channel is -1, so the values checked
        // below differ from a plain 0, 1, 2 sequence.
        SimBoard sim("quelbarplus", {"quelbar_frame_channels 3 1 2 0 4 5 6 7 8 9 10 11 12 13 14 15",
                                     "quelbar_preview_channels 2 -1"});
        // Both settings are made before load, which is the call that fetches them.
        QVERIFY(sim.tool({"config", "quelbar_video_standard", "1"}));
        QVERIFY(sim.tool({"config", "current_video_mode_select", "2"}));
        QuelbarConfig config;
        QCOMPARE(config.load(), Result::Ok);
        QVERIFY(!config.loadFailed());
        QCOMPARE(config.record().cbSize, QUELBAR_ALL_CONFIG_SIZE);
        QCOMPARE(config.videoMode(), int(QuelbarConfig::Interleaved));
        // The frame data has no request of its own for the standard; it is taken over from the
        // main record.
        QCOMPARE(config.frame().quelbar_video_standard, 1);
        QCOMPARE(config.frame().channel_select[0], 3);
        QCOMPARE(config.frame().channel_select[3], 0);
        QCOMPARE(config.frame().preview_channel[0], 2);
        QCOMPARE(config.frame().preview_channel[1], -1);
        // One request for each part, in this order, and nothing is written during loading.
        QCOMPARE(expect(sim, {"/dev/quelbar-ioctl0 QUELBAR_IOC_GET_ALL_CONFIG",
                              "/dev/quelbar-ioctl0 QUELBAR_IOC_GET_FRAME_CHANNELS",
                              "/dev/quelbar-ioctl0 QUELBAR_IOC_GET_PREVIEW_CHANNELS"}),
                 QString());
    }

    // A refused start-up read leaves zeros that must never be written back;
    // a record of the wrong size is reported but kept and writable.
    void loadProblems() {
        {
            // Each case has its own block, so that one simulated board is gone before the next one
            // starts.
            SimBoard sim("quelbarplus",
                         {"fault QUELBAR_IOC_GET_ALL_CONFIG fail", "quelbar_preview_channels 4 6"});
            QuelbarConfig config;
            // Without a non-zero value beforehand, the comparison with an empty record could not
            // show that load clears what was held.
            config.record()._quelbar_interleaved_arg.chip_rev = 7;  // anything held before
            QCOMPARE(config.load(), Result::RequestFailed);
            QVERIFY(config.loadFailed());
            QVERIFY(sameRecord(config.record(), quelbar_all_config_arg{}));
            // The refusal of the main record does not end the load, so the preview channels still
            // arrive.
            QCOMPARE(config.frame().preview_channel[0], 4);  // read all the same
        }
        {
            // The driver answers here, but the size field is zero. The chip revision of 1 shows
            // that the rest of the answer was kept, and loadFailed stays false.
            SimBoard sim("quelbarplus", {"fault QUELBAR_IOC_GET_ALL_CONFIG cbsize=0"});
            QuelbarConfig config;
            QCOMPARE(config.load(), Result::WrongSize);
            QVERIFY(!config.loadFailed());
            QCOMPARE(config.record().cbSize, 0);
            QCOMPARE(int(config.record()._quelbar_interleaved_arg.chip_rev), 1);
        }
        {
            SimBoard sim("quelbarplus", {"fault open@/dev/quelbar-ioctl0 fail"});
            QuelbarConfig config;
            QCOMPARE(config.load(), Result::NodeMissing);
            // A missing node is told apart from a refused request: loadFailed is set only for the
            // latter.
            QVERIFY(!config.loadFailed());
        }
    }

    // The dialogs show the held record: a refused read must not change it.
    void failedReadKeepsRecord() {
        SimBoard sim("quelbarplus");
        QuelbarConfig config;
        QCOMPARE(config.read(), Result::Ok);
        const quelbar_all_config_arg before = config.record();
        const int frameStandard = config.frame().quelbar_video_standard;

        // The board now differs from the held record, so a read that stored anything before
        // noticing the refusal would be caught.
        QVERIFY(sim.tool({"config", "quelbar_video_standard", "1"}));
        QVERIFY(sim.tool({"set", "fault", "QUELBAR_IOC_GET_ALL_CONFIG", "fail"}));
        QCOMPARE(config.read(), Result::RequestFailed);
        QVERIFY(sameRecord(config.record(), before));
        // The frame data keeps a copy of the standard, and a failed read has to leave that
        // untouched as well.
        QCOMPARE(config.frame().quelbar_video_standard, frameStandard);

        QVERIFY(sim.tool({"clear-faults"}));
        // The same model recovers once the fault is gone, and both copies of the standard follow
        // the board.
        QCOMPARE(config.read(), Result::Ok);
        QCOMPARE(config.record().quelbar_video_standard, 1);
        QCOMPARE(config.frame().quelbar_video_standard, 1);
    }

    void refusedRequestsAreReported_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<Result>("result");
        const QString noNode = "open@/dev/quelbar-ioctl0";
        // All five operations need the device node, so each must report NodeMissing when opening
        // it fails, not RequestFailed.
        for (const char* op : {"read", "write", "initAudio", "decoders", "enter16CIF"})
            QTest::newRow(qPrintable(QString("no node: ") + op))
                << noNode << QString(op) << Result::NodeMissing;
        QTest::newRow("write") << "QUELBAR_IOC_SET_ALL_CONFIG"
                               << "write" << Result::RequestFailed;
        QTest::newRow("audio") << "QUELBAR_IOC_INIT_AUDIO"
                               << "initAudio" << Result::RequestFailed;
        // Reading the decoders takes two requests, and the refusal of either one must make the
        // whole operation fail. This row and the next refuse one each.
        QTest::newRow("video lost") << "QUELBAR_IOC_GET_VIDEO_LOST"
                                    << "decoders" << Result::RequestFailed;
        QTest::newRow("video standard") << "QUELBAR_IOC_GET_VIDEO_STANDARD"
                                        << "decoders" << Result::RequestFailed;
    }
    void refusedRequestsAreReported() {
        QFETCH(QString, fault);
        QFETCH(QString, operation);
        QFETCH(Result, result);
        // The fault is in place before the model exists, so the very first attempt meets it.
        SimBoard sim("quelbarplus", {"fault " + fault + " fail"});
        QuelbarConfig config;
        int lost[QUELBAR_DECODER_COUNT] = {};
        int standard[QUELBAR_DECODER_COUNT] = {};
        // Every row expects a failure, so a misspelt operation name runs nothing, leaves Ok here
        // and fails the comparison.
        Result got = Result::Ok;
        if (operation == "read")
            got = config.read();
        else if (operation == "write")
            got = config.write();
        else if (operation == "initAudio")
            got = config.initAudio();
        else if (operation == "decoders")
            got = config.readDecoderStatus(lost, standard);
        else if (operation == "enter16CIF")
            got = config.enterFrameInterleave(QuelbarConfig::SixteenCIF);
        QCOMPARE(got, result);
    }

    // The board is initialised once, and again after each frame interleave
    // mode; the frame modes send the held channels.
    void initialisationAndFrameModes() {
        SimBoard sim("quelbarplus");
        QuelbarConfig config;
        // These channels are set only in the model and never read from the board, so finding them
        // on the board later proves that they were sent.
        config.frame().channel_select[1] = 9;
        config.frame().preview_channel[0] = 5;
        config.frame().preview_channel[1] = -1;
        config.initBoardIfPending();
        // The first call has used up the pending initialisation, so this one sends nothing.
        config.initBoardIfPending();
        QCOMPARE(config.enterFrameInterleave(QuelbarConfig::SixteenCIF), Result::Ok);
        // Entering a frame mode makes initialisation pending again, which is why INIT_EVK appears
        // a second time in the list below.
        config.initBoardIfPending();
        QCOMPARE(config.enterFrameInterleave(QuelbarConfig::FourD1), Result::Ok);
        // Writing the channels alone sends no mode request. 4-D1 sends one channel request, while
        // 16-CIF sends its channels followed by the preview channels.
        QCOMPARE(config.writeFrameChannels(QuelbarConfig::FourD1), Result::Ok);
        QCOMPARE(config.writeFrameChannels(QuelbarConfig::SixteenCIF), Result::Ok);
        QCOMPARE(config.writeFrameChannels(QuelbarConfig::D1), Result::Ok);  // nothing to send
        // Initialisation is pending because of the 4-D1 mode entered above; the channel writes in
        // between have not cleared it. This is the last of the eleven requests.
        config.initBoardIfPending();
        const QString node = "/dev/quelbar-ioctl0 ";
        QCOMPARE(
            expect(sim,
                   {node + "QUELBAR_IOC_INIT_EVK", node + "QUELBAR_IOC_SET_16CIF_MODE",
                    node + "QUELBAR_IOC_SET_16CIF_CHANNELS",
                    node + "QUELBAR_IOC_SET_PREVIEW_CHANNELS", node + "QUELBAR_IOC_INIT_EVK",
                    node + "QUELBAR_IOC_SET_4D1_MODE", node + "QUELBAR_IOC_SET_4D1_CHANNELS",
                    node + "QUELBAR_IOC_SET_4D1_CHANNELS", node + "QUELBAR_IOC_SET_16CIF_CHANNELS",
                    node + "QUELBAR_IOC_SET_PREVIEW_CHANNELS", node + "QUELBAR_IOC_INIT_EVK"}),
            QString());
        // After simplified() the setting's name is field 0, so field 2 holds the second channel,
        // the 9 stored in channel_select[1].
        QCOMPARE(sim.toolOutput({"get", "quelbar_frame_channels"}).simplified().section(' ', 2, 2),
                 QString("9"));
        QCOMPARE(sim.toolOutput({"get", "quelbar_preview_channels"}).simplified(),
                 QString("quelbar_preview_channels 5 -1"));
    }

    void decoderStatus() {
        SimBoard sim("quelbarplus", {"video_lost_at 3 0", "video_standard_at 12 1"});
        QuelbarConfig config;
        int lost[QUELBAR_DECODER_COUNT] = {};
        int standard[QUELBAR_DECODER_COUNT] = {};
        QCOMPARE(config.readDecoderStatus(lost, standard), Result::Ok);
        for (int i = 0; i < QUELBAR_DECODER_COUNT; ++i) {
            // Zero means that the signal is lost, so only index 3 reads 0. The array started as
            // all zeros, so the ones elsewhere show that the call filled it in.
            QCOMPARE(lost[i], i == 3 ? 0 : 1);
            // Decoders are counted from 0 here, so index 12 is the one the board was told to
            // report as standard 1.
            QCOMPARE(standard[i], i == 12 ? 1 : 0);
        }
    }
};

// The model needs no widgets, so these tests form a program of their own with a core application
// that runs without a display.
QTEST_GUILESS_MAIN(QuelbarConfigTest)
#include "quelbar_config_test.moc"
