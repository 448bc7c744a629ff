// Digest access authentication: the fields of an answer and the hashes
// over them (RFC 7616 section 3.4.1, RFC 2617 section 3.2.2, and the
// RFC 2069 form without qop that GStreamer sends):
//
//   HA1      = H(username ":" realm ":" password)      (stored, never the password)
//   HA2      = H(method ":" digest-uri)
//   response = H(HA1 ":" nonce ":" nc ":" cnonce ":" qop ":" HA2)   with qop
//   response = H(HA1 ":" nonce ":" HA2)                             without
#pragma once

#include <cstdint>
#include <string_view>

#include "auth/crypto.h"
#include "auth/params.h"

namespace auth {

// One Digest answer, as views into the parsed Credentials it came from.
struct DigestAnswer {
    std::string_view username;
    std::string_view realm;
    std::string_view nonce;
    std::string_view uri;
    std::string_view response;
    Algorithm algorithm = Algorithm::Md5;  // RFC 2617: absent means MD5
    bool hasQop = false;                   // qop=auth; then the next four are set
    std::string_view qop;                  // as sent (hashed as sent)
    std::string_view ncText;               // eight hex digits as sent
    uint32_t nc = 0;
    std::string_view cnonce;
};

enum class DigestFieldError {
    None,
    Missing,      // username, realm, nonce, uri or response absent; or nc/cnonce with qop
    BadCount,     // nc not eight hex digits, or zero
    Unsupported,  // an algorithm other than MD5/SHA-256 ("-sess" too), a qop other than auth
};

// Reads the fields of a Digest `creds` into `out` (views into `creds`).
DigestFieldError ReadDigestAnswer(const Credentials& creds, DigestAnswer& out);

// The response a client knowing the password behind `ha1` would send.
bool ExpectedResponse(const DigestAnswer& a, std::string_view ha1, std::string_view method,
                      HexHash& out);

// HA1 from a password, for the Basic check and the users-file generator.
bool PasswordHa1(Algorithm alg, std::string_view user, std::string_view realm,
                 std::string_view password, HexHash& out);

}  // namespace auth
