// What a server offers and accepts: the realm and the schemes. Shared by
// the challenge builder and the verifier so the two cannot disagree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace auth {

enum SchemeBits : uint32_t {
    kDigestSha256 = 1u << 0,
    kDigestMd5 = 1u << 1,
    kBasic = 1u << 2,
    kAllSchemes = kDigestSha256 | kDigestMd5 | kBasic,
};

struct Policy {
    std::string realm;
    uint32_t schemes = kAllSchemes;
    // Basic sends the password itself: only over TLS unless this is set.
    bool basicOnPlainTcp = false;

    bool BasicAllowed(bool tls) const { return (schemes & kBasic) && (tls || basicOnPlainTcp); }
};

// A realm goes into quoted strings and into the users file: it must be
// non-empty, at most 256 bytes, without control characters or ':' (the
// users file's separator).
bool RealmIsValid(std::string_view realm);

}  // namespace auth
