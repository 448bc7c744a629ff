/*
 * Builds the WWW-Authenticate values from a policy, a nonce and the state of the connection.
 * BuildChallenges checks the realm and, for Digest, the nonce before it adds anything, so a bad
 * one gives an empty list and not a shortened one.
 */
#include "auth/challenge.h"

namespace auth {

namespace {

// quoted-string with "\" before '"' and '\' (RFC 7230 section 3.2.6).
std::string Quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// `realm` must arrive already quoted, as all challenges share that text; the nonce is quoted here.
std::string DigestChallenge(const std::string& realm, std::string_view nonce, const char* algorithm,
                            bool stale) {
    std::string v = "Digest realm=" + realm + ", nonce=" + Quoted(nonce) +
                    ", algorithm=" + algorithm + ", qop=\"auth\"";
    if (stale) v += ", stale=TRUE";
    return v;
}

// A nonce goes out as it was made (URL-safe Base64); anything that would
// need escaping is refused rather than sent.
bool NonceIsPlain(std::string_view nonce) {
    if (nonce.empty()) return false;
    for (char c : nonce) {
        // Where char is signed, bytes from 0x80 up would compare as negative, hence the cast.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == '"' || c == '\\') return false;
    }
    return true;
}

}  // namespace

bool RealmIsValid(std::string_view realm) {
    if (realm.empty() || realm.size() > 256) return false;
    for (char c : realm) {
        const auto u = static_cast<unsigned char>(c);
        // The hash input is "user:realm:password", so a colon in the realm would blur where it
        // ends. A '"' may pass, because Quoted escapes it.
        if (u < 0x20 || u == 0x7f || c == ':') return false;
    }
    return true;
}

std::vector<std::string> BuildChallenges(const Policy& policy, std::string_view nonce,
                                         ChallengeContext ctx) {
    std::vector<std::string> out;
    if (!RealmIsValid(policy.realm)) return out;
    const std::string realm = Quoted(policy.realm);
    const bool digest = policy.schemes & (kDigestSha256 | kDigestMd5);
    // A policy with Basic alone needs no nonce, so an empty one is no obstacle there.
    if (digest && !NonceIsPlain(nonce)) return out;
    if (policy.schemes & kDigestSha256) {
        out.push_back(DigestChallenge(realm, nonce, "SHA-256", ctx.stale));
    }
    if (policy.BasicAllowed(ctx.tls)) out.push_back("Basic realm=" + realm);
    if (policy.schemes & kDigestMd5) out.push_back(DigestChallenge(realm, nonce, "MD5", ctx.stale));
    return out;
}

}  // namespace auth
