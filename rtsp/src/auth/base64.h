// Base64 (RFC 4648 section 4) for Basic credentials and its URL-safe
// alphabet without padding (section 5) for nonces. Both decoders are
// strict: a character outside the alphabet, a wrong length or stray bits
// after the last byte refuse the whole text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace auth {

// Padded standard alphabet, as Basic carries it.
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::span<const uint8_t> bytes);

// URL-safe alphabet, no padding: the nonce text (only token characters).
std::string EncodeBase64Url(std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> DecodeBase64Url(std::string_view text);

}  // namespace auth
