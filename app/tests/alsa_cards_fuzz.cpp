// Any text in place of /proc/asound/cards, for every board's sound name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "alsacards.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view cards(reinterpret_cast<const char*>(data), size);
    for (std::string_view name : {"vq3310", "vq3350"}) {
        const int card = alsaCardNumberFromList(cards, name);
        // A card number is a single digit, so 9 is the highest valid answer.
        if (card < kAlsaCardNotFound || card > 9) std::abort();
        // Not found must mean exactly that the name is absent; a name without a digit before it
        // still has to give a number.
        if ((card == kAlsaCardNotFound) != (cards.find(name) == std::string_view::npos))
            std::abort();
    }
    return 0;
}
