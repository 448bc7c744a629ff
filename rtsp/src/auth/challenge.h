// The WWW-Authenticate values of a 401 answer, in the order they are sent:
//
//   Digest realm="R", nonce="N", algorithm=SHA-256, qop="auth"
//   Basic realm="R"                               (TLS, or allowed on TCP)
//   Digest realm="R", nonce="N", algorithm=MD5, qop="auth"
//
// with ", stale=TRUE" after each Digest challenge when the client's nonce
// had only expired (RFC 7616 section 3.3). The preferred challenge comes
// first (RFC 7616 section 3.7), but ffmpeg and GStreamer both keep the
// LAST Digest challenge they see and only speak MD5, so MD5 must close
// the list. GStreamer ignores qop and answers in the RFC 2069 form, which
// the verifier accepts. One nonce serves both Digest challenges.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "auth/policy.h"

namespace auth {

struct ChallengeContext {
    bool tls = false;
    bool stale = false;
};

// The header values, or an empty list when the policy's realm is not
// valid (RealmIsValid) or it offers no scheme usable here.
std::vector<std::string> BuildChallenges(const Policy& policy, std::string_view nonce,
                                         ChallengeContext ctx);

}  // namespace auth
