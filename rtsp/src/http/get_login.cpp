// The login of the GET that opens a tunnel, on the tunnel port's accept
// thread. The answers are HTTP/1.0, as the tunnel's reply is (GStreamer
// refuses an "RTSP/1.0" status line there); ffmpeg and GStreamer answer a
// 401 by opening a new GET with their credentials.
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "connection/linger.h"
#include "guard/clock.h"
#include "guard/gate.h"
#include "http/tunnel.h"
#include "runtime/net.h"
#include "tls/streams.h"
#include "wire/method_names.h"
#include "wire/response.h"

namespace http {

namespace {

std::string HttpAnswer(int32_t status, const std::vector<std::string>& challenges) {
    const char* phrase = "";
    for (const RTSPStatusPhrase& entry : StatusReasonPhrase) {
        if (entry.code == status) phrase = entry.phrase;
    }
    std::string text = "HTTP/1.0 " + std::to_string(status) + " " + phrase + "\r\n";
    text += "Server: Vexlaro\r\n";
    for (const std::string& c : challenges) text += "WWW-Authenticate: " + c + "\r\n";
    text += "Connection: close\r\nContent-Length: 0\r\n\r\n";
    return text;
}

void AnswerAndClose(int sock, const std::string& answer) {
    wire::SendAll(sock, answer.data(), answer.size());
    runtime::CloseSocket(sock);
}

// The first path element, as the session lookup reads it.
std::string SessionNameOf(const char* uri) {
    std::string name;
    if (char* n = ParseURI(uri, 1, "/")) {
        name = n;
        std::free(n);
    }
    return name.substr(0, name.find('?'));
}

}  // namespace

bool GetLoggedIn(RTSPServer* server, int sock, const char* peerIp, const RequestMsg* request) {
    const guard::SettingsRef settings = guard::SettingsOf(server);
    if (!settings || request->method != METHOD_GET) return true;

    guard::RequestView view;
    view.method = request->method;
    view.methodText = wire::MethodName(request->method);
    view.uri = request->uri != nullptr ? request->uri : "";
    const char* authorization = nullptr;
    for (int32_t i = 0; i < request->headerCount && i < RTSP_MAX_HEADERS; ++i) {
        const RTSPHeader& h = request->headers[i];
        if (h.name == nullptr || strcasecmp(h.name, "Authorization") != 0) continue;
        const char* value = h.value != nullptr ? h.value : "";
        // The same answer twice is one answer; two different ones are not.
        if (authorization != nullptr && std::strcmp(authorization, value) != 0) {
            view.repeatedAuthorization = true;
        }
        authorization = value;
    }
    view.authorization = authorization != nullptr ? authorization : "";
    const std::string session = SessionNameOf(request->uri);
    view.sessionName = session;
    view.peerText = peerIp;
    // The GET came to the tunnel port or to its TLS twin.
    view.tls = tls::Find(sock) != nullptr;

    // A GET is answered on its own connection, which then ends: its
    // nonce counts are of no use to the next one.
    guard::Login login;
    const guard::Decision d = guard::Check(*settings, login, view, guard::NowSeconds());
    switch (d.action) {
        case guard::Action::Serve:
            return true;
        case guard::Action::Challenge:
            AnswerAndClose(sock, HttpAnswer(d.status, d.challenges));
            return false;
        case guard::Action::Forbid:
            RtpRtspInfoPrint("User \"%s\" from %s may not GET \"%s\"\n",
                             guard::LoggableName(d.user).c_str(), peerIp,
                             guard::LoggableName(session).c_str());
            AnswerAndClose(sock, HttpAnswer(d.status, {}));
            return false;
        case guard::Action::Refuse:
            break;
    }
    RtpRtspInfoPrint("Login refused from %s as \"%s\": %s\n", peerIp,
                     guard::LoggableName(d.claimedUser).c_str(), auth::OutcomeText(d.outcome));
    if (d.lockedOut) {
        RtpRtspInfoPrint("Too many refused logins from %s: its connections are refused for now\n",
                         peerIp);
    }
    connection::AnswerAndCloseLater(sock, HttpAnswer(d.status, d.challenges),
                                    guard::FailureDelayMs());
    return false;
}

}  // namespace http
