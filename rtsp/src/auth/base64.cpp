/*
 * Converts bytes to Base64 text and back, in two alphabets that differ only in their last two
 * characters. The public functions are thin: the encoders choose an alphabet and whether to pad,
 * and the padded decoder strips its "=" characters so that Decode meets only unpadded text. A
 * refused text gives nullopt, while an empty one decodes to an empty vector.
 */
#include "auth/base64.h"

namespace auth {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int SextetOf(char c, bool urlSafe) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == (urlSafe ? '-' : '+')) return 62;
    if (c == (urlSafe ? '_' : '/')) return 63;
    return -1;
}

std::string Encode(std::span<const uint8_t> bytes, const char* alphabet, bool pad) {
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Left-over bytes fill the group from its high end and the missing bits stay zero. The
        // single byte 0x4D becomes 0x4D0000, whose first two sextets are 19 and 16: "TQ", or
        // "TQ==" when padded.
        uint32_t v = bytes[i] << 16;
        if (rest == 2) v |= bytes[i + 1] << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2) out += alphabet[(v >> 6) & 63];
        if (pad) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

// Decodes unpadded text; a final group of 2 or 3 characters carries 1 or
// 2 bytes and its unused low bits must be zero (RFC 4648 section 3.5).
std::optional<std::vector<uint8_t>> Decode(std::string_view text, bool urlSafe) {
    // One left-over character carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        const int s = SextetOf(c, urlSafe);
        if (s < 0) return std::nullopt;
        bits = (bits << 6) | uint32_t(s);
        if (++held == 4) {
            out.push_back(uint8_t(bits >> 16));
            out.push_back(uint8_t(bits >> 8));
            out.push_back(uint8_t(bits));
            bits = 0;
            held = 0;
        }
    }
    if (held == 2) {
        // Two characters hold 12 bits, 8 of them data. "TQ" gives 0x4D0 and passes as 0x4D; "TR"
        // gives 0x4D1 and is refused, so no two texts decode to the same bytes.
        if (bits & 0xf) return std::nullopt;
        out.push_back(uint8_t(bits >> 4));
    } else if (held == 3) {
        if (bits & 0x3) return std::nullopt;
        out.push_back(uint8_t(bits >> 10));
        out.push_back(uint8_t(bits >> 2));
    }
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // At most two "=" are taken off; a third stays in the text and is refused by SextetOf.
    size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    return Decode(text.substr(0, text.size() - pad), false);
}

std::string EncodeBase64(std::span<const uint8_t> bytes) {
    return Encode(bytes, kStandard, true);
}

std::string EncodeBase64Url(std::span<const uint8_t> bytes) {
    return Encode(bytes, kUrlSafe, false);
}

std::optional<std::vector<uint8_t>> DecodeBase64Url(std::string_view text) {
    return Decode(text, true);
}

}  // namespace auth
