#include "connection/login.h"

#include <poll.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "connection/join.h"
#include "guard/clock.h"
#include "registry/addresses.h"
#include "registry/extras.h"
#include "runtime/clock.h"
#include "wire/method_names.h"

namespace connection {

namespace {

// The Authorization value (any case of the name), and whether there are
// several.
const char* FindAuthorization(const RequestMsg* request, bool* repeated) {
    const char* found = nullptr;
    *repeated = false;
    for (int32_t i = 0; i < request->headerCount && i < RTSP_MAX_HEADERS; ++i) {
        const RTSPHeader& h = request->headers[i];
        if (h.name == nullptr || strcasecmp(h.name, "Authorization") != 0) continue;
        const char* value = h.value != nullptr ? h.value : "";
        // The same answer twice is one answer (GStreamer repeats its header
        // when it retries after a refusal); two different ones are not.
        if (found != nullptr && std::strcmp(found, value) != 0) *repeated = true;
        found = value;
    }
    return found;
}

// On a joined connection an answered request keeps its place in the CSeq
// sequence, as one that reached its handler does: players number the
// retry that logs in next. Before joining there is no sequence yet (a
// refused join keeps none either): it starts with the first joined request.
void KeepSequence(RTSPClient* client) {
    if (client->session == nullptr) return;
    const int32_t cseq = client->request->cseq;
    const int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(client->lastCSeq) + 1u);
    if (client->lastCSeq == 0 || cseq == expected) client->lastCSeq = cseq;
}

// Waits `ms` unless the socket is shut down meanwhile (a session destroy
// or server shutdown); the peer's own bytes or half-close do not end it.
void WaitUnlessShutDown(int sock, int ms) {
    const int64_t due = runtime::MonotonicMs() + ms;
    for (;;) {
        const int64_t left = due - runtime::MonotonicMs();
        if (left <= 0) return;
        pollfd p{sock, 0, 0};
        const int r = poll(&p, 1, int(left));
        if (r > 0 || (r < 0 && errno != EINTR)) return;
    }
}

}  // namespace

LoginGate CheckLogin(RTSPClient* client, guard::Login& login) {
    const guard::SettingsRef settings = guard::SettingsOf(client->server);
    if (!settings) return LoginGate::Serve;
    const RequestMsg* request = client->request;
    if (!guard::NeedsLogin(*settings, request->method)) {
        return client->session != nullptr ? LoginGate::Serve : LoginGate::ServeUnjoined;
    }

    guard::RequestView view;
    view.method = request->method;
    view.methodText = wire::MethodName(request->method);
    view.uri = request->uri != nullptr ? request->uri : "";
    const char* authorization = FindAuthorization(request, &view.repeatedAuthorization);
    view.authorization = authorization != nullptr ? authorization : "";
    // The session joined, else the one the URL names (as joining reads it).
    std::string session;
    if (client->session != nullptr) {
        session = client->session->sessionName;
    } else if (char* name = ParseURI(request->uri, 3, "/")) {
        session = name;
        std::free(name);
    }
    view.sessionName = session;
    const std::string peer = registry::PeerText(client);
    view.peerText = peer;
    view.tls = registry::ClientExtrasTable().Get(client).secure;

    const guard::Decision d = guard::Check(*settings, login, view, guard::NowSeconds());
    switch (d.action) {
        case guard::Action::Serve:
            return LoginGate::Serve;
        case guard::Action::Challenge:
            KeepSequence(client);
            SendStatus(client, d.status, "Cannot generate OK response\n", "WWW-Authenticate",
                       d.challenges);
            return LoginGate::Answered;
        case guard::Action::Forbid:
            RtpRtspInfoPrint("User \"%s\" from %s may not %s \"%s\"\n",
                             guard::LoggableName(d.user).c_str(), peer.c_str(),
                             view.methodText.data(), guard::LoggableName(session).c_str());
            KeepSequence(client);
            SendStatus(client, d.status, "Cannot generate OK response\n");
            return LoginGate::Answered;
        case guard::Action::Refuse:
            break;
    }
    RtpRtspInfoPrint("Login refused from %s as \"%s\": %s\n", peer.c_str(),
                     guard::LoggableName(d.claimedUser).c_str(), auth::OutcomeText(d.outcome));
    if (d.lockedOut) {
        RtpRtspInfoPrint("Too many refused logins from %s: its connections are refused for now\n",
                         peer.c_str());
    }
    WaitUnlessShutDown(client->sock, guard::FailureDelayMs());
    SendStatus(client, d.status, "Cannot generate OK response\n", "WWW-Authenticate", d.challenges);
    return LoginGate::Close;
}

}  // namespace connection
