/*
 * Reads the fields of a Digest answer and computes the hashes it is to be compared with.
 * ReadDigestAnswer fills a DigestAnswer with views, so the Credentials must outlive it and stay
 * unchanged. ExpectedResponse then hashes those fields as the client sent them, together with an
 * HA1 in hex such as PasswordHa1 produces.
 */
#include "auth/digest.h"

namespace auth {

namespace {

// Reads the count, so "0000001f" gives 31. Zero must fail because NonceCounts::CountIsNew lets a
// count of 0 through without comparing it.
bool ParseCount(std::string_view text, uint32_t& nc) {
    // nc-value = 8LHEX (RFC 7616 section 3.4); upper case is taken too.
    if (text.size() != 8) return false;
    uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // Eight digits of 4 bits fill the 32 exactly, so nothing is shifted out.
        v = (v << 4) | uint32_t(d);
    }
    nc = v;
    return v != 0;
}

}  // namespace

DigestFieldError ReadDigestAnswer(const Credentials& creds, DigestAnswer& out) {
    // Drops what an earlier answer left. After an error `out` may be partly filled, so its fields
    // count only when the result is None.
    out = DigestAnswer{};
    const std::string* username = creds.Find("username");
    const std::string* realm = creds.Find("realm");
    const std::string* nonce = creds.Find("nonce");
    const std::string* uri = creds.Find("uri");
    const std::string* response = creds.Find("response");
    if (!username || !realm || !nonce || !uri || !response) return DigestFieldError::Missing;
    out.username = *username;
    out.realm = *realm;
    out.nonce = *nonce;
    out.uri = *uri;
    out.response = *response;

    if (const std::string* alg = creds.Find("algorithm")) {
        if (EqualsIgnoreCase(*alg, "MD5")) {
            out.algorithm = Algorithm::Md5;
        } else if (EqualsIgnoreCase(*alg, "SHA-256")) {
            out.algorithm = Algorithm::Sha256;
        } else {
            return DigestFieldError::Unsupported;  // MD5-sess, SHA-256-sess, SHA-512-256, ...
        }
    }

    // Without qop any nc or cnonce is ignored: hasQop stays false and nc stays 0.
    if (const std::string* qop = creds.Find("qop")) {
        if (!EqualsIgnoreCase(*qop, "auth")) return DigestFieldError::Unsupported;
        const std::string* nc = creds.Find("nc");
        const std::string* cnonce = creds.Find("cnonce");
        if (!nc || !cnonce || cnonce->empty()) return DigestFieldError::Missing;
        if (!ParseCount(*nc, out.nc)) return DigestFieldError::BadCount;
        out.hasQop = true;
        out.qop = *qop;
        out.ncText = *nc;
        out.cnonce = *cnonce;
    }
    return DigestFieldError::None;
}

bool ExpectedResponse(const DigestAnswer& a, std::string_view ha1, std::string_view method,
                      HexHash& out) {
    // HA2 enters the outer hash as lower-case hex text, not as raw bytes.
    HexHash ha2;
    if (!Hasher(a.algorithm).Add(method).Colon().Add(a.uri).Finish(ha2)) return false;
    Hasher h(a.algorithm);
    h.Add(ha1).Colon().Add(a.nonce).Colon();
    if (a.hasQop) {
        // With a count of 1 this adds "00000001:", the cnonce, and "auth:". The text ncText is
        // used and not the number nc, since "0000000A" and "0000000a" hash differently.
        h.Add(a.ncText).Colon().Add(a.cnonce).Colon().Add(a.qop).Colon();
    }
    return h.Add(ha2.View()).Finish(out);
}

bool PasswordHa1(Algorithm alg, std::string_view user, std::string_view realm,
                 std::string_view password, HexHash& out) {
    return Hasher(alg).Add(user).Colon().Add(realm).Colon().Add(password).Finish(out);
}

}  // namespace auth
