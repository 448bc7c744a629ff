// The accept thread and the per-connection thread: read the control
// connection, cut it into RTSP requests and '$' interleaved frames, join
// a session with the first request, answer every request in order, and
// destroy the client when the peer goes or TEARDOWN was answered.
#include "connection/deadline.h"
#include "connection/destroy.h"
#include "connection/reader.h"
#include "connection/tracking.h"
#include "guard/settings.h"
#include "registry/addresses.h"
#include "registry/extras.h"
#include "rtspserver.h"
#include "runtime/net.h"
#include "runtime/threads.h"
#include "wire/framing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

using connection::FreeExchange;
using connection::Next;

constexpr size_t kReadChunk = 4096;

// Reads until the connection ends; returns how it ended. A request that
// does not arrive in time ends it like a peer that went away.
Next Serve(RTSPClient* client) {
    wire::RtspFramer framer;
    guard::Login login;
    connection::RequestDeadline deadline(true);
    bool sawRequest = false;
    char chunk[kReadChunk];
    for (;;) {
        size_t room = framer.Room();
        if (room == 0) {
            return Next::Continue;  // cannot happen: a whole unit always fits
        }
        const ssize_t n = connection::ReadBefore(
            client->sock, chunk, room < sizeof chunk ? room : sizeof chunk, deadline.due());
        if (n == connection::kReadTimedOut) {
            connection::NoteRequestTimeout(registry::PeerText(client).c_str());
            return Next::Continue;
        }
        if (n <= 0) {
            return Next::Continue;
        }
        framer.Append(chunk, size_t(n));
        const Next next = connection::HandleUnits(client, framer, login, &sawRequest);
        if (next != Next::Continue) {
            return next;
        }
        deadline.Update(framer.Buffered(), sawRequest);
    }
}

}  // namespace

extern "C" {

RTSP_API void* RTSPSessionThread(void* arg) {
    auto* client = static_cast<RTSPClient*>(arg);
    // Set here rather than by the accept thread, so that it is written
    // before the client can be listed in a session.
    client->thread = pthread_self();
    Serve(client);
    // A connection that never joined (or was refused, which takes its
    // session away) has its record freed without leaving callbacks.
    if (client->session == nullptr) {
        connection::MarkEnding(client);
    }
    if (connection::DestroyClient(client, connection::Teardown::OwnThread) != 0) {
        RtpRtspErrorPrint("Can not destroy the RTSP connection\n");
    }
    return nullptr;
}

RTSP_API void* RTSPServerThreadFunc(void* arg) {
    auto* server = static_cast<RTSPServer*>(arg);
    RtpRtspInfoPrint("Waiting for RTSP Client Connection on port %d \n", server->rtspPort);
    for (;;) {
        if (server->rtspSock == -1) {
            RtpRtspErrorPrint("Cannot accept Connection on RTSP Server Socket \n");
            break;
        }
        runtime::ConnectionAddresses ends;
        const int sock = runtime::AcceptWithPeer(server->rtspSock, &ends);
        if (sock < 0) {
            RtpRtspInfoPrint("Exiting From RTSP Server Thread Function \n");
            break;
        }
        // An address locked out for failed logins gets no thread or record.
        if (guard::RefusedAtAccept(server, ends.peer.Text().c_str())) {
            close(sock);
            continue;
        }
        auto* client = static_cast<RTSPClient*>(std::calloc(1, sizeof(RTSPClient)));
        if (client == nullptr) {
            RtpRtspErrorPrint("Cannot allocate memory for RTSPClient structure\n");
            close(sock);
            continue;
        }
        client->sock = sock;
        client->httpPostSock = -1;
        client->server = server;
        registry::SetConnectionAddresses(client, ends);
        if (!connection::AdmitConnection(server, client)) {
            RtpRtspErrorPrint("Too many RTSP connections, refusing %s\n", ends.peer.Text().c_str());
            registry::ClientExtrasTable().Erase(client);
            std::free(client);
            close(sock);
            continue;
        }
        pthread_t thread{};
        if (runtime::StartConnectionThread(&thread, RTSPSessionThread, client) != 0) {
            RtpRtspErrorPrint("Can not start the RTSP thread\n");
            connection::ForgetConnection(client);
            registry::ClientExtrasTable().Erase(client);
            std::free(client);
            close(sock);
            continue;
        }
        connection::SetConnectionThread(client, thread);
    }
    // A shutdown closed the listener: connections that joined no session
    // have nobody else to end them.
    connection::CloseUnjoinedConnections(server);
    return nullptr;
}

}  // extern "C"
