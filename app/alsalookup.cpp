/*
 * Runs the external cat program, collects its output and hands the text to the card search,
 * turning the outcome into one of three results.
 */
#include "alsalookup.h"

#include <QProcess>
#include <string_view>

#include "alsacards.h"

AlsaLookup findFirstAlsaCard(const char* deviceName) {
    constexpr int kWaitMs = 30000;
    QProcess cat;
    cat.start(QStringLiteral("cat"), {QStringLiteral("/proc/asound/cards")}, QIODevice::ReadWrite);
    if (!cat.waitForStarted(kWaitMs)) return {AlsaLookup::Result::CatNotStarted, kAlsaCardNotFound};
    cat.waitForFinished(kWaitMs);
    const QByteArray cards = cat.readAll();
    // A null name becomes an empty one, which the search answers with kAlsaCardNotFound, so the
    // caller gets NotFound.
    const int card =
        alsaCardNumberFromList(std::string_view(cards.constData(), std::size_t(cards.size())),
                               deviceName ? deviceName : "");
    cat.close();
    if (card == kAlsaCardNotFound) return {AlsaLookup::Result::NotFound, card};
    return {AlsaLookup::Result::Ok, card};
}
