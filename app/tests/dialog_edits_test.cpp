// How the Quelbar+ dialogs take their controls' changes: a refresh keeps its
// own control changes quiet, a user edit is stored and announced, and the
// fields that follow their control take its value even while refreshing.
#include <QTest>

#include "dialogedits.h"

class DialogEditsTest : public QObject {
    Q_OBJECT

private slots:
    // Controls set during the refresh see the flag set; it comes back as it
    // was, and only a refresh that was not nested asks for an announcement.
    void refreshQuietly() {
        for (bool nested : {false, true}) {
            bool refreshing = nested;
            bool seenDuringRefresh = false;
            const bool announce =
                dialogedits::refreshQuietly(refreshing, [&] { seenDuringRefresh = refreshing; });
            QCOMPARE(seenDuringRefresh, true);
            QCOMPARE(refreshing, nested);
            QCOMPARE(announce, !nested);
        }
    }

    void fieldUpdates_data() {
        QTest::addColumn<bool>("follows");  // followControl, else storeUserEdit
        QTest::addColumn<bool>("refreshing");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("announced");
        QTest::newRow("user edit") << false << false << 5 << 5 << 1;
        QTest::newRow("user edit, control emptied") << false << false << -1 << -1 << 1;
        QTest::newRow("refresh keeps the field") << false << true << -1 << 12 << 0;
        QTest::newRow("followed, user edit") << true << false << 1 << 1 << 1;
        QTest::newRow("followed through a refresh") << true << true << -1 << -1 << 0;
    }
    void fieldUpdates() {
        QFETCH(bool, follows);
        QFETCH(bool, refreshing);
        QFETCH(int, value);
        QFETCH(int, stored);
        QFETCH(int, announced);
        int field = 12;
        int announcements = 0;
        const auto announce = [&] { ++announcements; };
        if (follows)
            dialogedits::followControl(refreshing, field, value, announce);
        else
            dialogedits::storeUserEdit(refreshing, field, value, announce);
        QCOMPARE(field, stored);
        QCOMPARE(announcements, announced);
    }
};

QTEST_MAIN(DialogEditsTest)
#include "dialog_edits_test.moc"
