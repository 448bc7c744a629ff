// Thread of a tunnelled client: once the GET has a POST (see get_wait.h),
// it decodes the Base64 text arriving on the current POST connection and
// feeds the bytes to the same framing and request handling as a plain
// RTSP connection (with the same request time limit); answers go out on
// the GET connection. When a newer POST has replaced the connection, reading goes
// on from the new one with the client's state unchanged.
#include "connection/reader.h"
#include "connection/deadline.h"
#include "connection/destroy.h"
#include "connection/tracking.h"
#include "http/base64.h"
#include "http/get_wait.h"
#include "http/tunnel.h"
#include "registry/addresses.h"
#include "rtspserver.h"
#include "runtime/lock.h"
#include "wire/framing.h"

#include <sys/socket.h>

#include <cstdlib>
#include <string>

namespace {

using connection::Next;

constexpr size_t kReadChunk = 4096;

// The current POST socket, and the text that came with its request.
int TakeInput(RTSPClient* client, std::string& text) {
    RTSPSession* session = client->session;
    runtime::MutexHold clients(&session->clientListLock, runtime::LockRank::kClientList);
    const int sock = client->httpPostSock;
    if (client->pendingBody != nullptr) {
        text = client->pendingBody;
        std::free(client->pendingBody);
        client->pendingBody = nullptr;
    }
    return sock;
}

// Reads until the client ends; returns the socket read last.
int Serve(RTSPClient* client) {
    wire::RtspFramer framer;
    http::Base64Stream decoder;
    guard::Login login;
    // The POST's own request has arrived: only a request cut off inside
    // its body is timed.
    connection::RequestDeadline deadline(false);
    int sock = -1;
    bool ended = false;  // `sock` has reached its end
    for (;;) {
        std::string text;
        const int current = TakeInput(client, text);
        if (current != sock) {
            // A newer POST replaced `sock` (and shut it down): the reader,
            // its only user, closes it. A request cut off in the old
            // connection's Base64 is not continued in the new one.
            if (sock != -1) {
                CloseServerSock(sock);
                decoder = http::Base64Stream();
                RtpRtspInfoPrint("RTSP-over-HTTP POST connection replaced\n");
            }
            sock = current;
            ended = false;
        }
        if (!http::FeedPostText(client, framer, decoder, login, text.data(), text.size())) {
            return sock;
        }
        deadline.Update(framer.Buffered(), true);
        if (ended || sock == -1) {
            return sock;
        }
        char chunk[kReadChunk];
        ssize_t n;
        while ((n = connection::ReadBefore(sock, chunk, sizeof chunk, deadline.due())) > 0) {
            if (!http::FeedPostText(client, framer, decoder, login, chunk, size_t(n))) {
                return sock;
            }
            deadline.Update(framer.Buffered(), true);
        }
        if (n == connection::kReadTimedOut) {
            connection::NoteRequestTimeout(registry::PeerText(client).c_str());
            return sock;
        }
        ended = true;  // the next TakeInput tells whether it was replaced
    }
}

}  // namespace

namespace http {

bool FeedPostText(RTSPClient* client, wire::RtspFramer& framer, Base64Stream& decoder,
                  guard::Login& login, const char* text, size_t len) {
    std::string bytes;
    decoder.Feed(text, len, bytes);
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t taken = framer.Append(bytes.data() + at, bytes.size() - at);
        at += taken;
        if (connection::HandleUnits(client, framer, login) != Next::Continue) {
            return false;
        }
        if (taken == 0 && framer.Room() == 0) {
            return true;  // cannot happen: the framer drops what it cannot hold
        }
    }
    return true;
}

}  // namespace http

extern "C" RTSP_API void* HTTPSessionThread(void* arg) {
    auto* client = static_cast<RTSPClient*>(arg);
    if (client->session == nullptr) {
        RtpRtspErrorPrint("\n No session pointer found\n");
        connection::TunnelEnded(client->server);
        return nullptr;
    }
    RTSPServer* server = client->server;
    const int last = http::AwaitFirstPost(client) ? Serve(client) : -1;
    // Leaving: no further POST pairs with this client, and a socket a
    // last-moment POST replaced is closed here (the destroy closes the
    // current one).
    {
        runtime::MutexHold clients(&client->session->clientListLock,
                                   runtime::LockRank::kClientList);
        client->state = STATE_TEARDOWN;
        if (last != -1 && last != client->httpPostSock) {
            CloseServerSock(last);
        }
    }
    if (connection::DestroyClient(client, connection::Teardown::OwnThread) != 0) {
        RtpRtspErrorPrint("Can not destroy the RTSP connection\n");
    }
    connection::TunnelEnded(server);
    return nullptr;
}
