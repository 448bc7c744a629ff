// Checks one request's Authorization value: Digest (MD5, SHA-256; with
// qop=auth or in the RFC 2069 form) or Basic (TLS only unless allowed).
// Pure: time, the peer address, the stored hashes and the per-connection
// nonce counts all come from the caller. Nothing here prints.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "auth/crypto.h"
#include "auth/nonce.h"
#include "auth/peer.h"
#include "auth/policy.h"

namespace auth {

// How the server should answer (in the comment after each).
enum class Outcome {
    Ok,               // authenticated: go on to the authorisation check
    Missing,          // no Authorization: 401 with the challenges
    Stale,            // right answer to an expired nonce: 401, stale=TRUE
    WrongCredential,  // the response or password does not match: 401
    UnknownUser,      // no stored hash for this user, realm, algorithm: 401
    WrongRealm,       // the answer names another realm: 401
    BadNonce,         // not our nonce, another peer's, or altered: 401
    Replayed,         // nc not above the last accepted for this nonce: 401
    UriMismatch,      // the signed uri does not name the request: 401
    Unsupported,      // scheme, algorithm or qop not offered here: 401
    Malformed,        // unparsable, or a required field missing: 400
};

// Short fixed name for logs and statistics.
const char* OutcomeText(Outcome o);
// Whether the outcome counts against the address in the lockout: every
// refusal except a first request without credentials and a stale nonce,
// which are the normal course of the exchange.
bool IsFailure(Outcome o);

enum class Scheme { None, Digest, Basic };

// The stored hash for `user` in `realm` for `alg`, as hex; false when
// there is none. Implemented by the application (or UserTable).
using CredentialLookup =
    std::function<bool(std::string_view user, std::string_view realm, Algorithm alg, HexHash& ha1)>;

struct RequestFacts {
    std::string_view authorization;  // the header value; empty when absent
    std::string_view method;         // as on the request line
    std::string_view uri;            // the request URI
    std::string_view baseUrl;        // the stream's base URL, empty if unknown
    PeerAddress peer;
    bool tls = false;
    uint64_t now = 0;  // seconds, the clock the nonces were issued on
    // A nonce this connection has had accepted before never goes stale on
    // it (a viewer that logged in is not challenged again while it
    // watches); otherwise one is fresh while issued or last used less than
    // the nonce lifetime ago.
    bool usedNoncesStayFresh = false;
};

struct Verdict {
    Outcome outcome = Outcome::Malformed;
    Scheme scheme = Scheme::None;
    std::string user;  // set on Ok, for the authorisation check
    // The name the answer gave, whenever one could be read, authenticated
    // or not: for the log line of a refusal. Never a password.
    std::string claimedUser;
};

Verdict Authenticate(const Policy& policy, const NonceKey& key, const CredentialLookup& lookup,
                     const RequestFacts& req, NonceCounts& counts);

}  // namespace auth
