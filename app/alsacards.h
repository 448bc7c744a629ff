// Finding a capture board's sound card in ALSA's card list.
#pragma once

#include <string_view>

inline constexpr int kAlsaCardNotFound = -1;

// Card number of the first card whose entry mentions `deviceName` in the text
// of /proc/asound/cards, or kAlsaCardNotFound. A card entry reads
// " 0 [vq3310         ]: ...": the number stands three characters before
// the short name, so only cards 0-9 are told apart; anything but a digit
// there yields card 0.
int alsaCardNumberFromList(std::string_view cards, std::string_view deviceName);
