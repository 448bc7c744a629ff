/*
 * Turns Base64 text into bytes through a lookup table built at compile time. Feed packs six bits
 * per valid character into bits_ and emits three bytes for every fourth one; Flush turns a shorter
 * remainder into one or two bytes. Since both work on the same bits_ and count_, text may arrive
 * in pieces, but unpadded text needs a final Flush to give up its tail. The C entry point does
 * both for one whole string.
 */
#include "http/base64.h"

#include "rtspserver.h"

#include <array>
#include <cstring>

namespace http {
namespace {

// Inverse of the RFC 4648 alphabet: -1 for every byte outside it.
constexpr std::array<int8_t, 256> MakeTable() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) {
        v = -1;
    }
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        t[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    }
    return t;
}

constexpr std::array<int8_t, 256> kDecode = MakeTable();

}  // namespace

void Base64Stream::Feed(const char* text, size_t len, std::string& out) {
    for (size_t i = 0; i < len; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == '=') {
            Flush(out);
            continue;
        }
        const int8_t v = kDecode[c];
        if (v < 0) {
            continue;
        }
        bits_ = bits_ << 6 | uint32_t(v);
        if (++count_ == 4) {
            out.push_back(char(bits_ >> 16 & 0xff));
            out.push_back(char(bits_ >> 8 & 0xff));
            out.push_back(char(bits_ & 0xff));
            bits_ = 0;
            count_ = 0;
        }
    }
}

void Base64Stream::Flush(std::string& out) {
    // Two sextets carry one byte, three carry two; a lone sextet none.
    if (count_ == 2) {
        // "TQ" holds 19 and 16, so bits_ is 19 * 64 + 16 = 1232; dropping the four padding bits
        // leaves 77, "M".
        out.push_back(char(bits_ >> 4 & 0xff));
    } else if (count_ == 3) {
        out.push_back(char(bits_ >> 10 & 0xff));
        out.push_back(char(bits_ >> 2 & 0xff));
    }
    bits_ = 0;
    count_ = 0;
}

}  // namespace http

extern "C" RTSP_API int32_t Base64DecodeBinaryToBuffer(uint8_t* out, int32_t maxLen,
                                                       const char* text) {
    if (out == nullptr || text == nullptr || maxLen <= 0) {
        return 0;
    }
    http::Base64Stream decoder;
    std::string bytes;
    decoder.Feed(text, std::strlen(text), bytes);
    decoder.Flush(bytes);
    // Bytes beyond maxLen are dropped silently, and no terminator is added.
    const size_t n = bytes.size() < size_t(maxLen) ? bytes.size() : size_t(maxLen);
    std::memcpy(out, bytes.data(), n);
    return int32_t(n);
}
