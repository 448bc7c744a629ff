// The small socket layer under the listeners and the RTP sockets: TCP
// listen set-up, accept with the connection's addresses, UDP sockets of
// either family and the server-side RTP port bind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rtspserver.h"
#include "runtime/address.h"

namespace runtime {

// Why ListenTcp gave no socket.
enum class ListenFailure { Socket, Bind, Listen };
// The public result code for it: RTSP_ERR_SOCKET, _BIND or _LISTEN.
int32_t ListenFailureCode(ListenFailure failure);

// Listening TCP socket on `ip`:`port` (address reuse on, backlog 10), or
// -1 with `failure` set, after printing which step failed; `label` names
// the listener ("RTSP", "HTTP") and `caller` the function, in messages.
// `ip` is an IPv4 address (any form inet_aton takes) for IPv4 alone, an
// IPv6 literal for IPv6 alone ("::": every local IPv6 address), or "" for
// every local address of both families: one IPv6 socket that takes IPv4
// connections too (their peers are IPv4-mapped, see address.h), or an
// IPv4 one on a host without IPv6. Any other text fails to bind.
int ListenTcp(const char* ip, int port, const char* label, const char* caller,
              ListenFailure* failure);

// The two ends of an accepted connection.
struct ConnectionAddresses {
    Address peer;
    Address local;
};

// Waits for the next connection on `listener` and reads its peer's and its
// own address. A connection whose peer cannot be read is closed and the
// wait goes on. -1 once the listener has been shut down (or accept fails),
// which ends the caller's accept loop.
// TCP keep-alive is set on every accepted connection (the connection
// limits give its timing).
int AcceptWithPeer(int listener, ConnectionAddresses* addresses);

// The address of a connected socket's peer as text, or "" when it cannot
// be read.
std::string PeerTextOf(int sock);

// An unbound UDP socket of `family` (close-on-exec), or -1. An IPv6 socket
// takes IPv6 alone, so a port bound on it stays free for IPv4.
int OpenUdpSocket(Family family);

// Server-side RTP ports: each allocation takes the current value of
// gblRtpPort and advances it by 2 (RTP on even, RTCP on the next port).
// Atomic, so that SETUPs on different connection threads never share a
// port; wraps modulo 65536 like the 16-bit counter.
inline uint16_t TakeRtpPort() {
    return __atomic_fetch_add(&gblRtpPort, 2, __ATOMIC_RELAXED);
}

// A layer above that keeps state per socket (TLS) is told of every socket
// the library closes, just before it is closed, so that the state never
// outlives the descriptor number. One hook for the process; null for none.
using SocketCloseHook = void (*)(int sock);
void SetSocketCloseHook(SocketCloseHook hook);
// The hook, then close() without a shutdown first: for a socket no other
// thread waits on (CloseServerSock wakes one that does).
void CloseSocket(int sock);

// Binds an unconnected UDP socket to the next free even port taken from
// gblRtpPort, on the unspecified address of the socket's own family,
// trying every even port at most once; the port, or -1.
int32_t BindNextRtpPort(int sock);

}  // namespace runtime
