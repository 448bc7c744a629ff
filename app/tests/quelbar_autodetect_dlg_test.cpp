// Auto-detect dialog: polling while checked, and the NTSC/PAL/Lost display.
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "quelbarAutoDetectDlg.h"
#include "quelbar_test_support.h"

using namespace quelbartest;

namespace {
// "N", "P" or "L" per decoder, as the dialog shows it.
QString shown(quelbarAutoDetectDlg& dlg) {
    // Object names count decoders from 1 to 16. findChild returns null for a name the form lacks,
    // so the form must provide all three buttons for each decoder.
    QString out;
    for (int n = 1; n <= 16; ++n) {
        const bool ntsc =
            dlg.findChild<QRadioButton*>(QStringLiteral("videoDecoder%1Ntsc").arg(n))->isChecked();
        const bool pal =
            dlg.findChild<QRadioButton*>(QStringLiteral("videoDecoder%1Pal").arg(n))->isChecked();
        const bool lost =
            dlg.findChild<QRadioButton*>(QStringLiteral("videoDecoder%1Lost").arg(n))->isChecked();
        // The three bools add up as integers to the number of checked buttons. With none or
        // several checked, the returned sentence cannot equal a string of sixteen letters, so the
        // caller's QCOMPARE fails and prints the decoder concerned.
        if (ntsc + pal + lost != 1)
            return QStringLiteral("decoder %1 shows %2 indicators").arg(n).arg(ntsc + pal + lost);
        out += ntsc ? 'N' : pal ? 'P' : 'L';
    }
    return out;
}

// Each box is reached through the parent of its Ntsc button, because the box names do not follow
// the decoder numbers: decoder 1 sits in groupBox_2 and decoder 12 in groupBox_17. The buttons
// must therefore stay direct children of their group box.
QList<QGroupBox*> decoderBoxes(quelbarAutoDetectDlg& dlg) {
    QList<QGroupBox*> boxes;
    for (int n = 1; n <= 16; ++n)
        boxes << qobject_cast<QGroupBox*>(
            dlg.findChild<QRadioButton*>(QStringLiteral("videoDecoder%1Ntsc").arg(n))
                ->parentWidget());
    return boxes;
}
}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Each test builds its own dialog, so no state passes between them.
class QuelbarAutoDetectDlgTest : public QObject {
    Q_OBJECT

private slots:
    void form() {
        quelbarAutoDetectDlg dlg;
        QCOMPARE(dlg.windowTitle(), QString("Dialog"));
        QCOMPARE(dlg.size(), QSize(633, 316));
        // Searching inside groupBox_2 instead of the whole dialog also proves that the button is
        // nested in that box.
        QCOMPARE(dlg.findChild<QGroupBox*>("groupBox_2")
                     ->findChild<QRadioButton*>("videoDecoder1Lost")
                     ->text(),
                 QString("Lost"));
        QCOMPARE(dlg.findChild<QGroupBox*>("groupBox_17")->geometry(),
                 QRect(326, 196, 285, 29));  // decoder 12
    }

    void initialStateIsNtscAndGreyed() {
        quelbarAutoDetectDlg dlg;
        QCOMPARE(shown(dlg), QString(16, 'N'));
        for (QGroupBox* box : decoderBoxes(dlg)) QVERIFY(!box->isEnabled());
        auto* timer = dlg.findChild<QTimer*>();
        // The timer already runs while the check box is clear, which is why polling has to be held
        // back by the box and not by the timer.
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 2000);
    }

    // In the "lost" column zero means no video and any other value means video is present, the
    // reverse of what the name suggests. In "standard" zero is NTSC and any other value PAL.
    void display_data() {
        QTest::addColumn<QList<int>>("lost");
        QTest::addColumn<QList<int>>("standard");
        QTest::addColumn<QString>("expected");
        QList<int> ones(16, 1), zeros(16, 0), alternating;
        for (int n = 0; n < 16; ++n) alternating << n % 2;
        QList<int> fifthLost = ones;
        // Index 4 is decoder 5. Its standard says PAL, yet the expected fifth letter is L, because
        // a lost signal outranks the standard.
        fifthLost[4] = 0;
        QList<int> fifthPal = zeros;
        fifthPal[4] = 1;
        QTest::newRow("decoder 5 lost despite PAL") << fifthLost << fifthPal << "NNNNLNNNNNNNNNNN";
        QTest::newRow("alternating standards") << ones << alternating << "NPNPNPNPNPNPNPNP";
        QTest::newRow("all lost") << zeros << alternating << QString(16, 'L');
        QTest::newRow("non-zero values count as present/PAL")
            << QList<int>(16, 7) << QList<int>(16, -3) << QString(16, 'P');
    }
    void display() {
        QFETCH(QList<int>, lost);
        QFETCH(QList<int>, standard);
        QFETCH(QString, expected);
        quelbarAutoDetectDlg dlg;
        int before[16], after[16];
        for (int n = 0; n < 16; ++n) {
            before[n] = 0;  // start from "all lost" to see every indicator move
            after[n] = 0;
        }
        // A new dialog already shows sixteen N, so without this step a row expecting N would pass
        // even if the update did nothing.
        dlg.updateAllControl(before, after);
        // The arrays are passed as bare pointers without a length, so every row must supply
        // sixteen values.
        dlg.updateAllControl(lost.data(), standard.data());
        QCOMPARE(shown(dlg), expected);
    }

    void pollsWhileChecked() {
        quelbarAutoDetectDlg dlg;
        auto* box = dlg.findChild<QCheckBox*>("autoDetectBox");
        auto* timer = dlg.findChild<QTimer*>();
        QSignalSpy spy(&dlg, &quelbarAutoDetectDlg::detectVideoDecoder);
        // Firing the timeout by hand replaces the two-second wait and keeps the counts exact.
        fireTimeout(timer);
        QCOMPARE(spy.count(), 0);  // unchecked: the timer runs but asks for nothing

        box->click();
        QCOMPARE(spy.count(), 1);  // at once
        for (QGroupBox* g : decoderBoxes(dlg)) QVERIFY(g->isEnabled());
        fireTimeout(timer);
        fireTimeout(timer);
        // One request came from the click and one from each of the two timeouts.
        QCOMPARE(spy.count(), 3);
        QVERIFY(timer->isActive());

        int lost[16], standard[16];
        for (int n = 0; n < 16; ++n) {
            // Only index 2 gets zero, so decoder 3 is lost and the others are PAL, which gives the
            // "PPL..." string below.
            lost[n] = n != 2;
            standard[n] = 1;
        }
        dlg.updateAllControl(lost, standard);
        box->click();
        fireTimeout(timer);
        // Neither clearing the box nor the timeout after it adds a request, so the count stays at
        // three.
        QCOMPARE(spy.count(), 3);
        for (QGroupBox* g : decoderBoxes(dlg)) QVERIFY(!g->isEnabled());
        QCOMPARE(shown(dlg), QString("PPLPPPPPPPPPPPPP"));  // the last reading stays
    }

    void realTimerPollsEvenWhenHidden() {
        quelbarAutoDetectDlg dlg;
        dlg.show();
        QSignalSpy spy(&dlg, &quelbarAutoDetectDlg::detectVideoDecoder);
        dlg.findChild<QCheckBox*>("autoDetectBox")->click();
        dlg.hide();
        // The click accounts for the first signal and the second needs one real 2000 ms period, so
        // six seconds leave room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 2, 6000);
    }
};

// qExec returns zero when all tests pass. The caller must have created the application object
// first, since the tests build widgets.
int runQuelbarAutoDetectDlgTest(int argc, char** argv) {
    QuelbarAutoDetectDlgTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quelbar_autodetect_dlg_test.moc"
