// The decision on one request under a server's access settings: serve
// it, challenge it (401 with the WWW-Authenticate list), refuse a wrong
// credential, or refuse a logged-in user the request. Sockets, waits and
// log lines are the caller's; the lockout and the counts are kept here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "auth/nonce.h"
#include "auth/verify.h"
#include "guard/settings.h"

namespace guard {

// What one connection remembers of its logins: the nonce counts of the
// nonces its viewer has used (replays, and nonces that stay valid on it).
struct Login {
    auth::NonceCounts counts;
};

struct RequestView {
    int32_t method = METHOD_INVALID;  // RTSPMethod
    std::string_view methodText;      // as on the request line
    std::string_view uri;
    std::string_view authorization;  // the header's value; empty when absent
    bool repeatedAuthorization = false;
    // What the authorise callback is told the request is for, and the base
    // URL a Digest answer may sign for a track below it ("/" + the name).
    std::string_view sessionName;
    std::string_view peerText;
    bool tls = false;
};

enum class Action {
    Serve,      // go on; `user` logged in (empty when none was needed)
    Challenge,  // answer 401 with `challenges`; the connection stays open
    Refuse,     // a wrong credential: after the wait, answer `status`
                // (401 with `challenges`, or 400) and close
    Forbid,     // `user` may not: answer `status` (403 or 404)
};

struct Decision {
    Action action = Action::Serve;
    int32_t status = 0;
    std::vector<std::string> challenges;  // WWW-Authenticate values
    std::string user;
    std::string claimedUser;  // Refuse: the name the viewer gave, if any
    auth::Outcome outcome = auth::Outcome::Ok;
    bool lockedOut = false;  // Refuse: this failure locked the address out
};

// Whether `method` needs a login under `settings` (all but OPTIONS,
// unless OPTIONS is protected too).
bool NeedsLogin(const Settings& settings, int32_t method);

// The decision for a request that needs a login, at `now` (NowSeconds).
Decision Check(const Settings& settings, Login& login, const RequestView& request, uint64_t now);

// A user name fit for a log line: printable ASCII, at most 64 characters,
// anything else as '?'.
std::string LoggableName(std::string_view name);

}  // namespace guard
