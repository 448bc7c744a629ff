// Finding the board's sound card number in ALSA's card list.
#include <QTest>

#include "alsacards.h"

class AlsaCardsTest : public QObject {
    Q_OBJECT
private slots:
    void cardNumber_data();
    void cardNumber();
};

// The expected numbers follow one rule: the digit stands three characters before the first
// occurrence of the name. In " 1 [vq3350" the name starts at offset 4 and the digit is at offset
// 1.
void AlsaCardsTest::cardNumber_data() {
    QTest::addColumn<QByteArray>("cards");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("expected");

    // The name occurs several times in this list, but only its first occurrence has the card
    // number three characters before it.
    const QByteArray twoCards =
        " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
        "                      HDA Intel PCH at 0xf7f10000 irq 30\n"
        " 1 [vq3350         ]: vq3350 - vq3350 audio\n"
        "                      vq3350 audio on card 1\n";
    QTest::newRow("second card") << twoCards << QByteArray("vq3350") << 1;
    QTest::newRow("other family absent") << twoCards << QByteArray("vq3310") << kAlsaCardNotFound;
    QTest::newRow("first card") << QByteArray(" 0 [vq3310         ]: vq3310 - vq3310\n")
                                << QByteArray("vq3310") << 0;
    QTest::newRow("card 7") << QByteArray(" 7 [vq3310         ]: vq3310 - vq3310\n")
                            << QByteArray("vq3310") << 7;
    QTest::newRow("empty list") << QByteArray() << QByteArray("vq3310") << kAlsaCardNotFound;
    QTest::newRow("no cards text")
        << QByteArray("--- no soundcards ---\n") << QByteArray("vq3310") << kAlsaCardNotFound;
    // Two-digit card numbers are read from their last digit only.
    QTest::newRow("card 12") << QByteArray("12 [vq3310         ]: vq3310 - vq3310\n")
                             << QByteArray("vq3310") << 2;
    // The name is present, so the answer is card 0 and not kAlsaCardNotFound, although no digit
    // can be read.
    QTest::newRow("no digit before the name")
        << QByteArray("xx [vq3310]") << QByteArray("vq3310") << 0;
    // With fewer than three characters before the name there is no place for the digit, and the
    // answer is 0. Offset 3 is the first that works.
    QTest::newRow("name at the very start") << QByteArray("vq3310") << QByteArray("vq3310") << 0;
    QTest::newRow("name at offset 2") << QByteArray("1 vq3310") << QByteArray("vq3310") << 0;
    QTest::newRow("name at offset 3") << QByteArray("5 [vq3310") << QByteArray("vq3310") << 5;
    // A plain search would find an empty name at offset 0 of any text, so this case needs its own
    // answer.
    QTest::newRow("empty name") << twoCards << QByteArray() << kAlsaCardNotFound;
}

void AlsaCardsTest::cardNumber() {
    QFETCH(QByteArray, cards);
    QFETCH(QByteArray, name);
    QFETCH(int, expected);
    QCOMPARE(alsaCardNumberFromList(std::string_view(cards.constData(), cards.size()),
                                    std::string_view(name.constData(), name.size())),
             expected);
}

// The function under test only handles text, so no application object is needed.
QTEST_APPLESS_MAIN(AlsaCardsTest)
#include "alsa_cards_test.moc"
