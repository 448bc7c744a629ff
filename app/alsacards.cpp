#include "alsacards.h"

int alsaCardNumberFromList(std::string_view cards, std::string_view deviceName) {
    if (deviceName.empty()) return kAlsaCardNotFound;
    const std::size_t at = cards.find(deviceName);
    if (at == std::string_view::npos) return kAlsaCardNotFound;
    // A name at the very start of the text has no number before it.
    if (at < 3) return 0;
    const char digit = cards[at - 3];
    return (digit >= '0' && digit <= '9') ? digit - '0' : 0;
}
