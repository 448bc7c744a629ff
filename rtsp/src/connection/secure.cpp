/*
 * Accepts TLS connections and gives each a client record and a thread. The record is admitted and
 * a TLS stream attached to the socket before the thread starts, because the thread finds the
 * stream by its socket number. It then finishes the handshake, notes the transport in the client's
 * extras and runs the plain session loop. Until the thread has started, StartConnection owns
 * socket and record and undoes its steps on failure; afterwards the cleanup is the thread's.
 */
#include "connection/secure.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "connection/destroy.h"
#include "connection/tracking.h"
#include "guard/settings.h"
#include "registry/addresses.h"
#include "registry/extras.h"
#include "runtime/clock.h"
#include "runtime/limits.h"
#include "runtime/net.h"
#include "runtime/threads.h"
#include "tls/streams.h"

namespace connection {
namespace {

// A TLS connection's thread: the handshake, then the plain connection's
// loop over the TLS stream.
void* SecureSessionThread(void* arg) {
    auto* client = static_cast<RTSPClient*>(arg);
    if (!FinishHandshake(client->sock, registry::PeerText(client).c_str())) {
        // As a connection that never sent a request ends.
        client->thread = pthread_self();
        // Marked first, so that a server shutdown only waits for this thread and leaves alone a
        // socket about to be closed.
        MarkEnding(client);
        DestroyClient(client, Teardown::OwnThread);
        return nullptr;
    }
    // Must come before the session loop, which returns only once the connection is over.
    NoteTransportSecurity(client);
    return RTSPSessionThread(arg);
}

// A client record and its stream for an accepted connection; false after
// closing the socket.
bool StartConnection(SecureListener& l, int sock, const runtime::ConnectionAddresses& ends) {
    auto* client = static_cast<RTSPClient*>(std::calloc(1, sizeof(RTSPClient)));
    if (client == nullptr) {
        RtpRtspErrorPrint("Cannot allocate memory for RTSPClient structure\n");
        runtime::CloseSocket(sock);
        return false;
    }
    client->sock = sock;
    // The zero from calloc would be a valid descriptor, and delivery takes 0 or more as a tunnel's
    // POST connection.
    client->httpPostSock = -1;
    client->server = l.server;
    registry::SetConnectionAddresses(client, ends);
    const std::string ip = ends.peer.Text();
    // Admitted before the handshake, so connections still in it count toward the limit: with a
    // limit of 100, the 101st is refused. A refused one has no table entry, so there is none to
    // forget here.
    if (!AdmitConnection(l.server, client)) {
        RtpRtspErrorPrint("Too many RTSP connections, refusing %s\n", ip.c_str());
        registry::ClientExtrasTable().Erase(client);
        std::free(client);
        runtime::CloseSocket(sock);
        return false;
    }
    SSL* ssl = l.context->NewConnection();
    if (ssl == nullptr) {
        RtpRtspErrorPrint("Cannot make a TLS connection state for %s\n", ip.c_str());
        // Without this the entry would keep counting toward the limit and point at a freed record.
        ForgetConnection(client);
        registry::ClientExtrasTable().Erase(client);
        std::free(client);
        runtime::CloseSocket(sock);
        return false;
    }
    tls::Attach(sock, std::make_shared<tls::Stream>(ssl, sock, l.clearUdpAllowed));
    pthread_t thread{};
    if (runtime::StartConnectionThread(&thread, SecureSessionThread, client) != 0) {
        RtpRtspErrorPrint("Can not start the RTSP thread\n");
        ForgetConnection(client);
        registry::ClientExtrasTable().Erase(client);
        std::free(client);
        runtime::CloseSocket(sock);
        return false;
    }
    // The thread may already have freed the record; the pointer is only compared with the table's
    // entries, and nothing happens when its entry is gone.
    SetConnectionThread(client, thread);
    return true;
}

}  // namespace

void* SecureAcceptThread(void* arg) {
    auto* l = static_cast<SecureListener*>(arg);
    RtpRtspInfoPrint("Waiting for RTSP-over-TLS Client Connection on port %d \n", l->port);
    for (;;) {
        runtime::ConnectionAddresses ends;
        const int sock = runtime::AcceptWithPeer(l->sock, &ends);
        if (sock < 0) {
            RtpRtspInfoPrint("Exiting From RTSP-over-TLS Server Thread Function \n");
            break;
        }
        // An address locked out for failed logins gets no handshake.
        if (guard::RefusedAtAccept(l->server, ends.peer.Text().c_str())) {
            runtime::CloseSocket(sock);
            continue;
        }
        StartConnection(*l, sock, ends);
    }
    // Runs after the loop, so this listener can add no connection while the remaining ones are
    // waited for.
    CloseUnjoinedConnections(l->server);
    return nullptr;
}

bool FinishHandshake(int sock, const char* peerIp) {
    const std::shared_ptr<tls::Stream> stream = tls::Find(sock);
    if (!stream) return false;
    // A fixed point in time, not a wait per read: at 20000 ms with a limit of 5000 the handshake
    // is due by 25000.
    const int64_t due = runtime::MonotonicMs() + runtime::CurrentLimits().requestTimeoutMs;
    const tls::HandshakeResult result = stream->Handshake(due);
    tls::CountHandshake(result);
    switch (result) {
        case tls::HandshakeResult::Done:
            tls::CountKernelTls(*stream);
            return true;
        case tls::HandshakeResult::TimedOut:
            RtpRtspDebugPrint(3, "No TLS handshake in time from %s, closing the connection\n",
                              peerIp);
            return false;
        case tls::HandshakeResult::Failed:
            RtpRtspDebugPrint(3, "TLS handshake with %s failed, closing the connection\n", peerIp);
            return false;
    }
    return false;
}

void NoteTransportSecurity(RTSPClient* client) {
    const std::shared_ptr<tls::Stream> stream = tls::Find(client->sock);
    if (!stream) return;
    // The entry is read, changed and written back whole, so the client's other extras keep their
    // values.
    registry::ClientExtras extras = registry::ClientExtrasTable().Get(client);
    extras.secure = true;
    extras.clearUdpAllowed = stream->clearUdpAllowed();
    registry::ClientExtrasTable().Set(client, extras);
}

}  // namespace connection
