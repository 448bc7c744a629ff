/*
 * Wraps OpenSSL for hashing, HMAC, random bytes, comparison and wiping. Hasher starts the hash in
 * its constructor, feeds it in Add and ends it in Finish; a failure at any step stays in ok_, so a
 * chain of calls needs one check, at Finish. Results land in a HexHash, whose fixed buffer is
 * wiped by Clear and on destruction.
 */
#include "auth/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace auth {

const char* AlgorithmName(Algorithm a) {
    return a == Algorithm::Md5 ? "MD5" : "SHA-256";
}

size_t HexLength(Algorithm a) {
    return a == Algorithm::Md5 ? 32 : 64;
}

bool SecureRandom(std::span<uint8_t> out) {
    // RAND_bytes takes an int count; the callers ask for a few dozen bytes.
    if (out.size() > 1u << 20) return false;
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

void Wipe(void* p, size_t n) {
    OPENSSL_cleanse(p, n);
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

bool HexHash::Assign(std::string_view hex) {
    // Cleared first so that a refused text leaves no earlier hash behind. `hex` must therefore not
    // be a view of this same object.
    Clear();
    if (hex.size() != 32 && hex.size() != 64) return false;
    // Every digit is checked before the first is stored, so no partial hash remains.
    for (char c : hex) {
        if (HexValue(c) < 0) return false;
    }
    for (size_t i = 0; i < hex.size(); ++i) hex_[i] = kHexDigits[HexValue(hex[i])];
    len_ = hex.size();
    return true;
}

Hasher::Hasher(Algorithm a) : ctx_(EVP_MD_CTX_new()), ok_(false) {
    if (ctx_) {
        const EVP_MD* md = a == Algorithm::Md5 ? EVP_md5() : EVP_sha256();
        ok_ = EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), md, nullptr) == 1;
    }
}

Hasher::~Hasher() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

Hasher& Hasher::Add(std::string_view piece) {
    // An empty piece adds nothing to a hash, and its data() may be null.
    if (ok_ && !piece.empty()) {
        ok_ = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), piece.data(), piece.size()) == 1;
    }
    return *this;
}

bool Hasher::Finish(HexHash& out) {
    out.Clear();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Also fails on a second call, since ok_ is cleared after the first; `out` is then left empty.
    if (!ok_ || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), md, &len) != 1 ||
        len * 2 > out.hex_.size()) {
        ok_ = false;
        return false;
    }
    ok_ = false;  // one hash per Hasher
    // The high half of each byte comes first, so 0xa7 is written "a7". MD5's 16 bytes give 32
    // digits, SHA-256's 32 give 64.
    for (unsigned int i = 0; i < len; ++i) {
        out.hex_[2 * i] = kHexDigits[md[i] >> 4];
        out.hex_[2 * i + 1] = kHexDigits[md[i] & 15];
    }
    out.len_ = len * 2;
    Wipe(md, sizeof md);
    return true;
}

bool HmacSha256(std::span<const uint8_t> key,
                std::initializer_list<std::span<const uint8_t>> pieces,
                std::array<uint8_t, 32>& out) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    // The parameter constructor takes a non-const pointer, hence a local array and not a literal.
    // Its size argument of 0 means that the length is found from the NUL.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                           OSSL_PARAM_construct_end()};
    bool ok = ctx && EVP_MAC_init(ctx, key.data(), key.size(), params) == 1;
    // Once `ok` is false the remaining steps are skipped, but control still reaches the two frees,
    // which accept null.
    for (auto piece : pieces) {
        if (ok && !piece.empty()) ok = EVP_MAC_update(ctx, piece.data(), piece.size()) == 1;
    }
    size_t len = 0;
    ok = ok && EVP_MAC_final(ctx, out.data(), &len, out.size()) == 1 && len == out.size();
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return ok;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace auth
