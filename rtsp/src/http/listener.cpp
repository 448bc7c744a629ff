// The RTSP-over-HTTP listener and its accept thread: each new connection's
// first request is read on its own intake thread (bounded in time), must
// be a GET or POST carrying x-sessioncookie and naming a session by its
// first path element, and is then handed to the GET or POST pairing.
#include "connection/deadline.h"
#include "connection/destroy.h"
#include "connection/join.h"
#include "connection/secure.h"
#include "connection/tracking.h"
#include "guard/settings.h"
#include "http/intake.h"
#include "http/tunnel.h"
#include "registry/addresses.h"
#include "registry/lookup.h"
#include "rtspserver.h"
#include "runtime/clock.h"
#include "runtime/limits.h"
#include "runtime/lock.h"
#include "runtime/net.h"

#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace http {

// The first header of that name wins, compared without case. The result points into the request
// and dies with it; a header without a value gives null, just like a missing one.
const char* FindHeader(const RequestMsg* request, const char* name) {
    for (int32_t i = 0; i < request->headerCount && i < RTSP_MAX_HEADERS; ++i) {
        if (request->headers[i].name != nullptr &&
            strcasecmp(request->headers[i].name, name) == 0) {
            return request->headers[i].value;
        }
    }
    return nullptr;
}

// For a record that no session lists. HandleFirstRequest clears record->session before coming
// here, and must not touch the record afterwards.
void DiscardRecord(RTSPClient* record) {
    connection::DestroyClient(record, connection::Teardown::Unlisted);
}

// Returns the headers plus whatever body bytes came with them, or an empty string on timeout,
// error or a closed connection. Text that reaches the size cap without a blank line is returned as
// it is.
std::string ReadFirstRequest(int sock, const std::string& peerIp) {
    std::string text;
    const int32_t limit = runtime::CurrentLimits().requestTimeoutMs;
    // One absolute deadline for the whole request, the smaller of the two limits: a client sending
    // a byte at a time gains no extra time with each read.
    const int64_t due =
        runtime::MonotonicMs() + (limit < kFirstRequestWaitMs ? limit : kFirstRequestWaitMs);
    while (text.find("\r\n\r\n") == std::string::npos && text.size() < kMaxFirstRequestBytes) {
        char chunk[2048];
        // Reading no more than the room left keeps the text from ever growing past the cap.
        const size_t room = kMaxFirstRequestBytes - text.size();
        const ssize_t n =
            connection::ReadBefore(sock, chunk, room < sizeof chunk ? room : sizeof chunk, due);
        if (n == connection::kReadTimedOut) {
            RtpRtspErrorPrint(
                "No complete first request on the RTSP-over-HTTP connection in time\n");
            connection::NoteRequestTimeout(peerIp.c_str());
            return std::string();
        }
        if (n <= 0) {
            return std::string();
        }
        text.append(chunk, size_t(n));
    }
    return text;
}

namespace {

// Session named by the request path's first element, asking the server's
// session request callbacks when it is not there yet.
RTSPSession* LookUpSession(RTSPServer* server, const char* uri, std::string* nameOut) {
    char* name = ParseURI(uri, 1, "/");
    if (name == nullptr) {
        return nullptr;
    }
    // "/live?x" and "/live/" name the session live.
    name[std::strcspn(name, "?")] = '\0';
    *nameOut = name;
    // The name is already copied to nameOut, so the caller can still log it when no session is
    // found and this buffer is freed.
    RTSPSession* session = registry::FindOrRequestSession(server, name);
    std::free(name);
    return session;
}

}  // namespace

// Sockets are closed through the runtime, which first lets go of any TLS
// state kept for them.
void HandleFirstRequest(RTSPServer* server, int sock, const runtime::ConnectionAddresses& ends,
                        const std::string& text) {
    const std::string peerText = ends.peer.Text();
    if (text.find("GET") == std::string::npos && text.find("POST") == std::string::npos) {
        RtpRtspInfoPrint("Invalid Packet Received \n");
        runtime::CloseSocket(sock);
        return;
    }
    RTSPBuffer buffer;
    buffer.len = int32_t(text.size());
    buffer.data = const_cast<char*>(text.c_str());
    RequestMsg* request = RTSPServerParseMessage(&buffer);
    if (request == nullptr) {
        RtpRtspErrorPrint("Unable to parse received request message \n");
        runtime::CloseSocket(sock);
        return;
    }
    const char* cookie = FindHeader(request, "x-sessioncookie");
    if (cookie == nullptr || cookie[0] == '\0') {
        RtpRtspErrorPrint("Request Message does not contain x-sessioncookie \n");
        FreeRequestMsg(request);
        runtime::CloseSocket(sock);
        return;
    }
    if (!GetLoggedIn(server, sock, peerText.c_str(), request)) {
        FreeRequestMsg(request);
        return;
    }
    auto* record = static_cast<RTSPClient*>(std::calloc(1, sizeof(RTSPClient)));
    if (record == nullptr) {
        RtpRtspErrorPrint("Cannot allocate memory for RTSPClient structure\n");
        FreeRequestMsg(request);
        runtime::CloseSocket(sock);
        return;
    }
    record->sock = sock;
    record->httpPostSock = -1;
    record->server = server;
    registry::SetConnectionAddresses(record, ends);
    connection::NoteTransportSecurity(record);
    record->request = request;
    record->sessionCookie = strdup(cookie);
    if (record->sessionCookie == nullptr) {
        RtpRtspErrorPrint("Cannot allocate memory for sessioncookie\n");
        DiscardRecord(record);
        return;
    }
    std::string name;
    RTSPSession* session = LookUpSession(server, request->uri, &name);
    if (session == nullptr) {
        RtpRtspErrorPrint("HTTP Requested Session (%s) not found\n", name.c_str());
        connection::SendStatus(record, 454, "Cannot generate OK response\n");
        DiscardRecord(record);
        return;
    }
    record->session = session;
    if (request->method == METHOD_GET) {
        // Beyond the connection cap a tunnel is closed unanswered, as an
        // RTSP connection is closed at accept.
        if (!connection::AdmitTunnel(server)) {
            RtpRtspErrorPrint("Too many RTSP connections, refusing the tunnel of %s\n",
                              peerText.c_str());
            record->session = nullptr;
            DiscardRecord(record);
            return;
        }
        if (ReceivedGETMethod(record) != 0) {
            RtpRtspErrorPrint("Error in processing GET method \n");
            connection::TunnelEnded(server);
            record->session = nullptr;
            DiscardRecord(record);
        }
        // On success the record is the session's client now, and its
        // thread gives the tunnel's place back as it ends.
        return;
    }
    if (request->method == METHOD_POST) {
        const size_t bodyAt = text.find("\r\n\r\n");
        if (bodyAt != std::string::npos && bodyAt + 4 < text.size()) {
            record->pendingBody = strdup(text.c_str() + bodyAt + 4);
        }
        if (ReceivedPOSTMethod(record) == 0) {
            record->sock = -1;  // now the paired client's
        } else {
            RtpRtspErrorPrint("Error in processing POST method \n");
        }
        record->session = nullptr;
        DiscardRecord(record);
        return;
    }
    RtpRtspInfoPrint("Invalid packet received \n");
    record->session = nullptr;
    DiscardRecord(record);
}

}  // namespace http

extern "C" {

RTSP_API void* HTTPServerThreadFunc(void* arg) {
    auto* server = static_cast<RTSPServer*>(arg);
    RtpRtspInfoPrint("Waiting for RTSP-over-HTTP Client Connection on port %d \n",
                     server->httpPort);
    // Connections still reading their first request are ended and waited
    // for as this thread ends (server shutdown).
    http::Intake intake;
    for (;;) {
        const int listener = server->httpSock;
        runtime::ConnectionAddresses ends;
        const int sock = listener == -1 ? -1 : runtime::AcceptWithPeer(listener, &ends);
        if (sock < 0) {
            RtpRtspInfoPrint("Exiting From HTTP Server Thread Function\n");
            break;
        }
        // An address locked out for failed logins is not read from.
        if (guard::RefusedAtAccept(server, ends.peer.Text().c_str())) {
            close(sock);
            continue;
        }
        intake.Take(server, sock, ends, false);
    }
    return nullptr;
}

RTSP_API int32_t RTSPOverHTTPServerStart(RTSPServer* server) {
    if (server == nullptr) {
        RtpRtspErrorPrint("Invalid input arguments \n");
        return -1;
    }
    runtime::ListenFailure failure{};
    const int sock =
        runtime::ListenTcp(registry::ServerAddressText(server).c_str(), server->httpPort, "HTTP",
                           "RTSPOverHTTPServerStart", &failure);
    if (sock < 0) {
        return -1;
    }
    // Must be stored before the thread starts, because the thread reads it first and would exit at
    // once on finding -1. If the thread cannot start, the socket is closed and the field returns
    // to -1.
    server->httpSock = sock;
    if (ThreadCreate(&server->httpThread, HTTPServerThreadFunc, server) != 0) {
        RtpRtspErrorPrint("Can not start the HTTP server accept thread\n");
        close(sock);
        server->httpSock = -1;
        return -1;
    }
    RtpRtspInfoPrint("Server started with RTSP Over HTTP on IP %s, Port %d \n",
                     registry::ServerAddressText(server).c_str(), server->httpPort);
    return 0;
}

}  // extern "C"
