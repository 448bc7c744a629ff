/*
 * Decides whether a request's Authorization value proves who is asking. Authenticate parses the
 * value and hands it to VerifyDigest or VerifyBasic, which report a refusal as an Outcome, note
 * the claimed name once it is readable and set the user only together with Ok. Both get the stored
 * hash through the caller's lookup and still do the hashing for an unknown name. Only the Digest
 * path touches the nonce counts, and it records a count as its last step, after its checks have
 * passed.
 */
#include "auth/verify.h"

#include <cstring>

#include "auth/base64.h"
#include "auth/digest.h"
#include "auth/params.h"
#include "auth/uri_match.h"

namespace auth {

namespace {

// Stands in for a missing user's hash, so an unknown name costs the same
// hashing as a wrong password and the timing does not tell them apart.
constexpr char kDummyHa1[] = "0000000000000000000000000000000000000000000000000000000000000000";

bool HasControl(std::string_view s) {
    for (char c : s) {
        // Compared unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be negative and
        // pass for a control character below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

bool Offered(const Policy& policy, Algorithm a) {
    // An algorithm other than Md5 is tested against the SHA-256 bit.
    return policy.schemes & (a == Algorithm::Md5 ? kDigestMd5 : kDigestSha256);
}

// Looks up the user's hash, falling back to the dummy; `known` says which.
void StoredHa1(const CredentialLookup& lookup, std::string_view user, std::string_view realm,
               Algorithm alg, HexHash& ha1, bool& known) {
    // An empty lookup, a user it does not have and a hash of the wrong length all count as
    // unknown.
    known = lookup && lookup(user, realm, alg, ha1) && ha1.size() == HexLength(alg);
    if (!known) ha1.Assign(std::string_view(kDummyHa1, HexLength(alg)));
}

// Realm, uri and nonce are checked first, so an answer that fails there never reaches the
// application's lookup or the hashing.
Outcome VerifyDigest(const Policy& policy, const NonceKey& key, const CredentialLookup& lookup,
                     const RequestFacts& req, const Credentials& creds, NonceCounts& counts,
                     std::string& user, std::string& claimed) {
    DigestAnswer a;
    switch (ReadDigestAnswer(creds, a)) {
        case DigestFieldError::None:
            break;
        case DigestFieldError::Unsupported:
            return Outcome::Unsupported;
        case DigestFieldError::Missing:
        case DigestFieldError::BadCount:
            return Outcome::Malformed;
    }
    if (HasControl(a.username)) return Outcome::Malformed;
    // From here on a refusal can be logged with a name; the check above keeps control characters
    // such as line breaks out of it.
    claimed.assign(a.username);
    if (!Offered(policy, a.algorithm)) return Outcome::Unsupported;
    if (a.realm != policy.realm) return Outcome::WrongRealm;
    if (!UriMatches(a.uri, req.uri, req.baseUrl)) return Outcome::UriMismatch;
    const std::optional<NonceInfo> nonce = key.Open(a.nonce, req.peer);
    if (!nonce) return Outcome::BadNonce;

    HexHash ha1;
    bool known = false;
    StoredHa1(lookup, a.username, policy.realm, a.algorithm, ha1, known);
    HexHash expected;
    if (!ExpectedResponse(a, ha1.View(), req.method, expected)) return Outcome::WrongCredential;
    // Clients send lower-case hex; upper case is folded, so that only a
    // wrong value fails. Neither step depends on the expected value.
    char sent[64];
    const size_t sentLength = a.response.size();
    // Besides refusing a wrong length, such as 32 digits where SHA-256 needs 64, this keeps the
    // copy below within its buffer.
    if (sentLength != expected.size())
        return known ? Outcome::WrongCredential : Outcome::UnknownUser;
    for (size_t i = 0; i < sentLength; ++i) {
        const char c = a.response[i];
        sent[i] = (c >= 'A' && c <= 'F') ? char(c - 'A' + 'a') : c;
    }
    const bool match = ConstantTimeEqual({sent, sentLength}, expected.View());
    Wipe(sent, sizeof sent);
    // A match against the fallback hash must not count, so `known` decides first; it also gives
    // unknown names their own outcome.
    if (!known) return Outcome::UnknownUser;
    if (!match) return Outcome::WrongCredential;

    // Only a right answer learns that its nonce is old: RFC 7616 section
    // 3.3 has stale=TRUE mean "the credentials were good, retry".
    const bool kept = req.usedNoncesStayFresh && counts.Used(*nonce);
    if (!kept && !counts.Fresh(*nonce, req.now)) return Outcome::Stale;
    // An answer without qop has no count to check, so 0 is passed in its place.
    const uint32_t nc = a.hasQop ? a.nc : 0;
    if (!counts.CountIsNew(*nonce, nc)) return Outcome::Replayed;
    // Comes last, so that a refused answer does not use up a count the genuine client may still
    // send.
    counts.Accept(*nonce, nc, req.now);
    user.assign(a.username);
    return Outcome::Ok;
}

// Basic (RFC 7617): base64(user ":" password), checked by hashing the
// password the way the stored HA1 was made.
Outcome VerifyBasic(const Policy& policy, const CredentialLookup& lookup, const RequestFacts& req,
                    const Credentials& creds, std::string& user, std::string& claimed) {
    if (!policy.BasicAllowed(req.tls)) return Outcome::Unsupported;
    if (creds.token68.empty()) return Outcome::Malformed;
    std::optional<std::vector<uint8_t>> decoded = DecodeBase64(creds.token68);
    if (!decoded) return Outcome::Malformed;
    // Name and password are views into the decoded bytes, so what must outlive the wipe at the end
    // is copied out before it.
    const std::string_view text(reinterpret_cast<const char*>(decoded->data()), decoded->size());
    const size_t colon = text.find(':');
    // Kept in a variable instead of returned early, so that each branch below reaches the wipe of
    // the plain password.
    Outcome result = Outcome::Malformed;
    // The first colon splits, so "ann:a:b" is user "ann" with password "a:b". Without a colon, or
    // with an empty name, the result stays Malformed.
    if (colon != std::string_view::npos && colon > 0 && !HasControl(text.substr(0, colon))) {
        const std::string_view name = text.substr(0, colon);
        claimed.assign(name);
        const std::string_view password = text.substr(colon + 1);
        // The stronger stored hash when there is one.
        Algorithm alg = Algorithm::Sha256;
        HexHash ha1;
        bool known = lookup && lookup(name, policy.realm, alg, ha1) && ha1.size() == 64;
        // For a user with only an MD5 hash stored. If this lookup fails too, `ha1` holds the dummy
        // and the password is hashed all the same.
        if (!known) {
            alg = Algorithm::Md5;
            StoredHa1(lookup, name, policy.realm, alg, ha1, known);
        }
        HexHash computed;
        const bool hashed = PasswordHa1(alg, name, policy.realm, password, computed);
        const bool match = hashed && ConstantTimeEqual(computed.View(), ha1.View());
        if (!known) {
            result = Outcome::UnknownUser;
        } else if (!match) {
            result = Outcome::WrongCredential;
        } else {
            result = Outcome::Ok;
            user.assign(name);
        }
    }
    Wipe(decoded->data(), decoded->size());
    return result;
}

}  // namespace

const char* OutcomeText(Outcome o) {
    switch (o) {
        case Outcome::Ok:
            return "ok";
        case Outcome::Missing:
            return "no credentials";
        case Outcome::Stale:
            return "stale nonce";
        case Outcome::WrongCredential:
            return "wrong credential";
        case Outcome::UnknownUser:
            return "unknown user";
        case Outcome::WrongRealm:
            return "wrong realm";
        case Outcome::BadNonce:
            return "bad nonce";
        case Outcome::Replayed:
            return "replayed nonce count";
        case Outcome::UriMismatch:
            return "uri does not match the request";
        case Outcome::Unsupported:
            return "unsupported scheme or algorithm";
        case Outcome::Malformed:
            return "malformed credentials";
    }
    // Reached only by a value outside the enumerators, each of which returns above.
    return "?";
}

bool IsFailure(Outcome o) {
    // Written as exclusions, so an outcome added later counts as a failure unless it is listed
    // here.
    return o != Outcome::Ok && o != Outcome::Missing && o != Outcome::Stale;
}

Verdict Authenticate(const Policy& policy, const NonceKey& key, const CredentialLookup& lookup,
                     const RequestFacts& req, NonceCounts& counts) {
    Verdict v;
    // A value of nothing but spaces and tabs counts as absent, like an empty one.
    if (req.authorization.find_first_not_of(" \t") == std::string_view::npos) {
        v.outcome = Outcome::Missing;
        return v;
    }
    Credentials creds;
    if (ParseCredentials(req.authorization, creds) != ParseError::None) {
        v.outcome = Outcome::Malformed;
        return v;
    }
    if (creds.SchemeIs("Digest")) {
        // Set before the check, so a refusal also tells which scheme was tried; it stays None when
        // no known scheme was read.
        v.scheme = Scheme::Digest;
        v.outcome = VerifyDigest(policy, key, lookup, req, creds, counts, v.user, v.claimedUser);
    } else if (creds.SchemeIs("Basic")) {
        v.scheme = Scheme::Basic;
        v.outcome = VerifyBasic(policy, lookup, req, creds, v.user, v.claimedUser);
    } else {
        v.outcome = Outcome::Unsupported;
    }
    return v;
}

}  // namespace auth
