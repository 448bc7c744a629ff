// The small socket layer under the listeners and the RTP sockets: TCP
// listen set-up, accept with the peer's address, and the server-side RTP
// port bind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtspserver.h"

namespace runtime {

// Why ListenTcp gave no socket.
enum class ListenFailure { Socket, Bind, Listen };

// Listening TCP socket on `ip`:`port` (address reuse on, backlog 10), or
// -1 with `failure` set, after printing which step failed; `label` names
// the listener ("RTSP", "HTTP") and `caller` the function, in messages.
int ListenTcp(const char* ip, int port, const char* label, const char* caller,
              ListenFailure* failure);

// Waits for the next connection on `listener` and writes its peer's IPv4
// address as text into `ip` (16 bytes). A connection whose peer cannot be
// read is closed and the wait goes on. -1 once the listener has been shut
// down (or accept fails), which ends the caller's accept loop.
// TCP keep-alive is set on every accepted connection (the connection
// limits give its timing).
int AcceptWithPeer(int listener, char* ip, size_t ipSize);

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
// gblRtpPort, trying every even port at most once; the port, or -1.
int32_t BindNextRtpPort(int sock);

}  // namespace runtime
