/*
 * A thread per tunnel accepts connections, turns away refused addresses, ties TLS state to each
 * remaining socket and hands it to the intake, until stopping shuts the listening socket down.
 */
#include "http/secure_listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "guard/settings.h"
#include "http/intake.h"
#include "runtime/net.h"
#include "runtime/threads.h"
#include "tls/streams.h"

namespace http {
namespace {

void* AcceptThread(void* arg) {
    auto* t = static_cast<SecureTunnel*>(arg);
    RtpRtspInfoPrint("Waiting for RTSP-over-HTTP TLS Client Connection on port %d \n", t->port);
    for (;;) {
        runtime::ConnectionAddresses ends;
        const int sock = runtime::AcceptWithPeer(t->sock, &ends);
        // A negative result ends the loop for good; the shutdown in StopSecureTunnel relies on
        // this.
        if (sock < 0) {
            RtpRtspInfoPrint("Exiting From HTTP TLS Server Thread Function\n");
            break;
        }
        // An address locked out for failed logins gets no handshake.
        if (guard::RefusedAtAccept(t->server, ends.peer.Text().c_str())) {
            runtime::CloseSocket(sock);
            continue;
        }
        SSL* ssl = t->context->NewConnection();
        if (ssl == nullptr) {
            RtpRtspErrorPrint("Cannot make a TLS connection state for %s\n",
                              ends.peer.Text().c_str());
            runtime::CloseSocket(sock);
            continue;
        }
        // Attached before the hand-over, because later code looks the stream up by socket number.
        tls::Attach(sock, std::make_shared<tls::Stream>(ssl, sock, t->clearUdpAllowed));
        t->intake->Take(t->server, sock, ends, true);
    }
    return nullptr;
}

}  // namespace

bool StartSecureTunnel(SecureTunnel& tunnel) {
    // Made before the thread starts, which uses it unchecked; the thread also keeps the tunnel's
    // address, so the struct must not move.
    tunnel.intake = std::make_unique<Intake>();
    return ThreadCreate(&tunnel.thread, AcceptThread, &tunnel) == 0;
}

void StopSecureTunnel(SecureTunnel& tunnel) {
    if (tunnel.sock == -1) return;
    shutdown(tunnel.sock, SHUT_RDWR);
    // Joined before the intake stops, so no Take can follow Stop.
    WaitForThreadCompletion(tunnel.thread);
    tunnel.intake->Stop();
    close(tunnel.sock);
    tunnel.sock = -1;
}

}  // namespace http
