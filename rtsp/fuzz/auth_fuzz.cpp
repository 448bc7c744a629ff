// Feeds the Authorization parser and the verifier, and the users-file
// loader with the same bytes.
//
// Input: one flag byte, then up to four lines: the Authorization value,
// the request URI, the stream's base URL and the method. Flag bits: 0 TLS,
// 1 Basic allowed on plain TCP, 2 the peer is another address, 3-7 how
// many seconds later the answer is sent a second time (replay, expiry).
// Two placeholders let mutations reach past the MAC and hash checks:
// "@N" becomes a nonce issued to the peer, and "@R" the response that
// the stored password gives for the fields as parsed.
#include <cstdint>
#include <string>
#include <string_view>

#include "auth/challenge.h"
#include "auth/digest.h"
#include "auth/params.h"
#include "auth/users.h"
#include "auth/verify.h"

namespace {

constexpr uint64_t kNow = 100000;
constexpr char kRealm[] = "rtspserver";

bool FixedRandom(std::span<uint8_t> out) {
    uint8_t v = 7;
    for (auto& b : out) b = v++;
    return true;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
}

bool Lookup(std::string_view user, std::string_view realm, auth::Algorithm alg,
            auth::HexHash& ha1) {
    if (user != "alice" || realm != kRealm) return false;
    return auth::PasswordHa1(alg, user, realm, "wonderland", ha1);
}

// Puts the right response where "@R" stands, for the fields as parsed.
void FillResponse(std::string& header, std::string_view method) {
    auth::Credentials creds;
    auth::DigestAnswer a;
    if (auth::ParseCredentials(header, creds) != auth::ParseError::None ||
        auth::ReadDigestAnswer(creds, a) != auth::DigestFieldError::None || a.response != "@R") {
        return;
    }
    auth::HexHash ha1, response;
    if (!Lookup(a.username, a.realm, a.algorithm, ha1) ||
        !auth::ExpectedResponse(a, ha1.View(), method, response)) {
        return;
    }
    ReplaceAll(header, "@R", response.View());
}

std::string_view NextLine(std::string_view& rest) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string header(NextLine(rest));
    const std::string uri(NextLine(rest));
    const std::string base(NextLine(rest));
    std::string method(NextLine(rest));
    if (method.empty()) method = "DESCRIBE";

    static const auth::NonceKey key = *auth::NonceKey::Create(FixedRandom);
    auth::Policy policy;
    policy.realm = kRealm;
    policy.basicOnPlainTcp = flags & 2;
    const auth::PeerAddress peer = auth::PeerAddress::V4(127, 0, 0, 1);

    ReplaceAll(header, "@N", key.Issue(kNow, peer, FixedRandom));
    FillResponse(header, method);

    auth::RequestFacts req;
    req.authorization = header;
    req.method = method;
    req.uri = uri;
    req.baseUrl = base;
    req.peer = flags & 4 ? auth::PeerAddress::V4(127, 0, 0, 2) : peer;
    req.tls = flags & 1;
    req.now = kNow;
    auth::NonceCounts counts;
    const auth::Verdict first = auth::Authenticate(policy, key, Lookup, req, counts);
    req.now = kNow + (flags >> 3) * 4;
    const auth::Verdict second = auth::Authenticate(policy, key, Lookup, req, counts);
    // A replay of an accepted qop answer is never accepted again.
    if (first.outcome == auth::Outcome::Ok && second.outcome == auth::Outcome::Ok &&
        first.scheme == auth::Scheme::Digest && header.find("qop") != std::string::npos) {
        auth::Credentials creds;
        auth::ParseCredentials(header, creds);
        if (creds.Find("qop")) __builtin_trap();
    }
    if (first.outcome == auth::Outcome::Stale) {
        auth::BuildChallenges(policy, key.Issue(kNow, peer, FixedRandom), {.stale = true});
    }

    auth::UserTable table;
    table.Load(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
