// Internals shared by the HTTP tunnel's listeners, intake and pairing code.
#pragma once

#include "guard/gate.h"
#include "http/base64.h"
#include "rtspserver.h"
#include "runtime/net.h"
#include "wire/framing.h"

#include <string>

namespace http {

// Longest a new tunnel connection may take to send its first request
// before it is closed (a shorter request timeout of the connection limits
// applies instead).
constexpr int kFirstRequestWaitMs = 3000;
// Largest first request (header block plus any body in the same read).
constexpr size_t kMaxFirstRequestBytes = 8 * 1024;

// Value of a header, compared without regard to case (HTTP clients vary
// in how they spell x-sessioncookie); null when absent.
const char* FindHeader(const RequestMsg* request, const char* name);

// A new connection's first request: read until the header block has
// ended, the peer stops, the size bound is reached or the wait runs out.
// Empty when nothing usable came.
std::string ReadFirstRequest(int sock, const std::string& peerIp);
// What follows it: a GET becomes a client of the session it names, a POST
// is attached to the GET with its cookie; anything else is closed. One at
// a time: a POST must find the GET its client opened first listed.
void HandleFirstRequest(RTSPServer* server, int sock, const runtime::ConnectionAddresses& ends,
                        const std::string& text);

// Frees a tunnel record that never joined a session, closing its socket.
void DiscardRecord(RTSPClient* record);

// One piece of Base64 text from a POST connection: decoded, cut into
// requests and interleaved frames, and handled as on a plain RTSP
// connection (answers go out on the client's GET socket). False when the
// client must end (TEARDOWN answered).
bool FeedPostText(RTSPClient* client, wire::RtspFramer& framer, Base64Stream& decoder,
                  guard::Login& login, const char* text, size_t len);

// With access control on, the GET that opens a tunnel must log in and be
// allowed the session like any request (the method "GET"): true to go
// on. Otherwise it has been answered (401, 403 or 404 as HTTP/1.0) and
// `sock` closed, or, for a wrong credential, handed to the delayed close
// so that the tunnels' intake is never held up by the refusal's wait.
bool GetLoggedIn(RTSPServer* server, int sock, const char* peerIp, const RequestMsg* request);

}  // namespace http
