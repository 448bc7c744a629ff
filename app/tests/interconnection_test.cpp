// The isolate/cascade camera lists shared by the D1 and tiled-CIF dialogs:
// which cameras a source list offers and which channel it shows and stores.
#include <QComboBox>
#include <QRadioButton>
#include <QTest>

#include "interconnection.h"
#include "quelbar-ioctl-config.h"

class InterconnectionTest : public QObject {
    Q_OBJECT

private slots:
    // Channels count from 0 and the list texts from 1, so channel 3 is shown as Camera4. Isolate
    // offers the chip's own 8 cameras and cascade 16.
    void refillSourceList_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        const int isolate = EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE;
        const int cascade = EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
        QTest::newRow("isolate, own camera") << isolate << 3 << 8 << 3 << "Camera4";
        QTest::newRow("isolate, last own camera") << isolate << 7 << 8 << 7 << "Camera8";
        // Channel 12 does not exist in a list of 8, so both the stored value and the selection are
        // pulled back to the last entry, 7.
        QTest::newRow("isolate, other chip's camera") << isolate << 12 << 8 << 7 << "Camera8";
        QTest::newRow("cascade, other chip's camera") << cascade << 12 << 16 << 12 << "Camera13";
        QTest::newRow("cascade, last camera") << cascade << 15 << 16 << 15 << "Camera16";
        // Out of any list: nothing shown, the value is kept as it was.
        QTest::newRow("cascade, beyond the list") << cascade << 16 << 16 << 16 << "";
        // Only 1 cascades; any other record value reads as isolate.
        QTest::newRow("unknown mode isolates") << 5 << 9 << 8 << 7 << "Camera8";
    }
    void refillSourceList() {
        QFETCH(int, mode);
        QFETCH(int, channel);
        QFETCH(int, items);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QComboBox list;
        // An old entry must be gone after the refill; were it kept, both the count and the first
        // text would be wrong.
        list.addItem("stale");
        // A copy, because the refill takes the channel by reference and may change it.
        int value = channel;
        interconnection::refillSourceList(&list, mode, value);
        QCOMPARE(list.count(), items);
        QCOMPARE(list.itemText(0), QString("Camera1"));
        QCOMPARE(value, stored);
        QCOMPARE(list.currentText(), shown);
    }

    // Cascade comes first so that the next mode has to switch back. The 7 stands for an unknown
    // mode, which must show isolate.
    void radiosFollowTheMode() {
        QWidget box;
        // Both buttons share a parent, which owns them and makes them exclusive: checking one
        // clears the other.
        auto* isolate = new QRadioButton(&box);
        auto* cascade = new QRadioButton(&box);
        for (int mode : {int(EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE),
                         int(EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE), 7}) {
            interconnection::showMode(mode, isolate, cascade);
            QCOMPARE(cascade->isChecked(), mode == EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE);
            QCOMPARE(isolate->isChecked(), !cascade->isChecked());
            // The mode is read back from the isolate button alone, so an unknown mode such as 7
            // comes back as isolate.
            QCOMPARE(interconnection::selectedMode(isolate),
                     cascade->isChecked() ? int(EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE)
                                          : int(EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE));
        }
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(InterconnectionTest)
#include "interconnection_test.moc"
