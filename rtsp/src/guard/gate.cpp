/*
 * Turns the facts of one request into a Decision. Authentication runs first and sorts the request
 * into served, challenged or refused; a refusal feeds the peer's lockout and a success is reported
 * to it. Only a user who passed is put to the authorise callback, which can still forbid the
 * request. The caller keeps one Login per connection and passes it to each Check, so nonce counts
 * carry over between requests.
 */
#include "guard/gate.h"

#include "auth/challenge.h"
#include "auth/crypto.h"
#include "guard/peer.h"
#include "guard/stats.h"

namespace guard {

namespace {

constexpr int32_t kUnauthorized = 401;
constexpr int32_t kBadRequest = 400;
constexpr int32_t kForbidden = 403;
constexpr int32_t kNotFound = 404;

std::vector<std::string> Challenges(const Settings& settings, const auth::PeerAddress& peer,
                                    bool tls, bool stale, uint64_t now) {
    // Without a key the nonce stays empty, and BuildChallenges decides what can still be offered.
    const auth::NonceKey* key = NonceKey();
    const std::string nonce = key ? key->Issue(now, peer, auth::SecureRandom) : std::string();
    return auth::BuildChallenges(settings.policy, nonce, {.tls = tls, .stale = stale});
}

}  // namespace

bool NeedsLogin(const Settings& settings, int32_t method) {
    return method != METHOD_OPTIONS || settings.protectOptions;
}

std::string LoggableName(std::string_view name) {
    constexpr size_t kMax = 64;
    std::string out;
    for (char c : name.substr(0, kMax)) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes are judged one by one, so a two-byte UTF-8 character becomes two question marks.
        // This keeps line breaks and escape codes out of the log.
        out += (u >= 0x20 && u < 0x7f) ? c : '?';
    }
    if (name.size() > kMax) out += "...";
    return out;
}

Decision Check(const Settings& settings, Login& login, const RequestView& request, uint64_t now) {
    Decision d;
    const auth::PeerAddress peer = PeerKey(request.peerText);
    const auth::NonceKey* key = NonceKey();
    // A session named cam gives /cam; an empty name leaves the base empty rather than a bare
    // slash.
    const std::string base =
        request.sessionName.empty() ? std::string() : "/" + std::string(request.sessionName);

    auth::Verdict verdict;
    if (request.repeatedAuthorization) {
        // Two answers to one challenge leave no safe choice between them.
        verdict.outcome = auth::Outcome::Malformed;
    } else if (key == nullptr) {
        // With no key no nonce can be verified, so the request is handled as if it carried no
        // credential.
        verdict.outcome = auth::Outcome::Missing;
    } else {
        auth::RequestFacts facts;
        facts.authorization = request.authorization;
        facts.method = request.methodText;
        facts.uri = request.uri;
        facts.baseUrl = base;
        facts.peer = peer;
        facts.tls = request.tls;
        facts.now = now;
        facts.usedNoncesStayFresh = true;
        verdict = auth::Authenticate(settings.policy, *key, settings.lookup, facts, login.counts);
    }
    d.outcome = verdict.outcome;

    switch (verdict.outcome) {
        case auth::Outcome::Ok:
            break;
        case auth::Outcome::Missing:
        case auth::Outcome::Stale:
            // Neither case counts as a failed login or reaches the lockout, since a viewer's first
            // request normally comes without a credential.
            d.action = Action::Challenge;
            d.status = kUnauthorized;
            d.challenges = Challenges(settings, peer, request.tls,
                                      verdict.outcome == auth::Outcome::Stale, now);
            // A 401 must name a scheme (RFC 7235 section 3.1); where none of
            // the server's may be used (Basic alone, on plain TCP) the
            // request is forbidden instead.
            if (d.challenges.empty()) d.status = kForbidden;
            return d;
        // Takes every outcome but Ok, Missing and Stale. A malformed header gets 400 without
        // challenges, the others 401 with fresh ones, and both kinds count towards the lockout.
        default:
            d.action = Action::Refuse;
            d.status = verdict.outcome == auth::Outcome::Malformed ? kBadRequest : kUnauthorized;
            d.claimedUser = verdict.claimedUser;
            if (d.status == kUnauthorized) {
                d.challenges = Challenges(settings, peer, request.tls, false, now);
                if (d.challenges.empty()) d.status = kForbidden;
            }
            CountFailedLogin();
            if (settings.lockout->Failure(peer, now)) {
                d.lockedOut = true;
                CountLockout();
            }
            return d;
    }

    // Reported before the callback is asked, because the credential was right: a user who is then
    // forbidden is counted as denied, not as a failed login.
    settings.lockout->Success(peer);
    d.user = verdict.user;
    if (settings.authorise != nullptr) {
        // The views need not end in a null byte and the callback takes C strings, so it gets
        // copies that live until it returns.
        const std::string session(request.sessionName);
        const std::string method(request.methodText);
        const std::string peerText(request.peerText);
        if (settings.authorise(settings.authoriseUserData, d.user.c_str(), session.c_str(),
                               method.c_str(), peerText.c_str()) != 0) {
            d.action = Action::Forbid;
            // With hideForbidden the answer is 404, which does not tell the user that the session
            // exists.
            d.status = settings.hideForbidden ? kNotFound : kForbidden;
            CountDeniedRequest();
            return d;
        }
    }
    d.action = Action::Serve;
    return d;
}

}  // namespace guard
