// The few cryptographic primitives authentication needs, over OpenSSL 3:
// the two Digest hashes as lower-case hex, HMAC-SHA256, a constant-time
// comparison, wiping of secrets, and the injectable random source.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace auth {

// The Digest algorithms we speak (RFC 7616 section 3.2). The "-sess"
// variants are not offered and are refused when a client names them.
enum class Algorithm { Md5, Sha256 };

// "MD5" or "SHA-256", as written in challenges and passed to the
// credential lookup.
const char* AlgorithmName(Algorithm a);
// Hex digits of one hash of `a`: 32 or 64.
size_t HexLength(Algorithm a);

// Fills the span with unpredictable bytes; false when it could not.
// Everything that makes secrets or nonces takes one, so tests can pin it.
using RandomSource = std::function<bool(std::span<uint8_t>)>;
// The default: OpenSSL's RAND_bytes (the OS's secure source underneath).
bool SecureRandom(std::span<uint8_t> out);

// Overwrites memory that held a secret, in a way the compiler keeps.
void Wipe(void* p, size_t n);

// A hash in lower-case hex, fixed storage so it can be wiped: HA1 values
// are password equivalents and never outlive their use.
class HexHash {
public:
    HexHash() = default;
    HexHash(const HexHash& o) : len_(o.len_), hex_(o.hex_) {}
    HexHash& operator=(const HexHash& o) {
        len_ = o.len_;
        hex_ = o.hex_;
        return *this;
    }
    ~HexHash() { Wipe(hex_.data(), hex_.size()); }

    // Takes `hex` if it is 32 or 64 hex digits (either case; stored in
    // lower case). Returns false and holds nothing otherwise.
    bool Assign(std::string_view hex);
    std::string_view View() const { return {hex_.data(), len_}; }
    size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }
    void Clear() {
        Wipe(hex_.data(), hex_.size());
        len_ = 0;
    }

private:
    friend class Hasher;
    size_t len_ = 0;
    std::array<char, 64> hex_{};
};

// Incremental MD5 or SHA-256. The pieces are fed separately so that a
// password never sits in a joined "user:realm:password" buffer.
class Hasher {
public:
    explicit Hasher(Algorithm a);
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    Hasher& Add(std::string_view piece);
    // ":" between the pieces of a Digest hash input.
    Hasher& Colon() { return Add(":"); }
    // Ends the hash; false only if OpenSSL failed.
    bool Finish(HexHash& out);

private:
    void* ctx_;  // EVP_MD_CTX
    bool ok_;
};

// HMAC-SHA256 of the concatenated pieces under `key`.
bool HmacSha256(std::span<const uint8_t> key,
                std::initializer_list<std::span<const uint8_t>> pieces,
                std::array<uint8_t, 32>& out);

// Equal length and equal bytes, in time that depends only on the length.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace auth
