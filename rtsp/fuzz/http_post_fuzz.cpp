// Feeds arbitrary text, as a tunnel client would send it on its POST
// connection, through the tunnel's decoding and request handling: Base64
// cut into reads at points the input chooses, then framed, parsed and
// answered on the GET socket (a socket pair) of a client listed in a real
// session.
#include "connection/destroy.h"
#include "http/base64.h"
#include "http/tunnel.h"
#include "registry/client_list.h"
#include "rtspserver.h"
#include "runtime/lock.h"
#include "wire/framing.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

RTSPServer* gServer = nullptr;
RTSPSession* gSession = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (freopen("/dev/null", "w", stdout) == nullptr) {
        return 0;
    }
    // A listener on a kernel-chosen loopback port; nobody connects to it.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    close(probe);
    int32_t code = 0;
    intptr_t server = RTSPServerStart("127.0.0.1", ntohs(a.sin_port), 0, nullptr, &code);
    if (server == -1) {
        abort();
    }
    gServer = reinterpret_cast<RTSPServer*>(server);
    const uint8_t h264[] = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e, 0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80};
    intptr_t session =
        RTSPSessionCreate(server, "live", nullptr, 0, 0, 0, 1, 60000, &code, nullptr, nullptr, 100);
    RTSPAddStreamToSession(session, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0, sizeof h264, h264, 0);
    gSession = reinterpret_cast<RTSPSession*>(session);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        return 0;
    }
    // Answers pile up unread; a full buffer fails a send instead of blocking.
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    auto* client = static_cast<RTSPClient*>(calloc(1, sizeof(RTSPClient)));
    client->sock = pair[0];
    client->httpPostSock = -1;
    client->server = gServer;
    client->session = gSession;
    strcpy(client->ipAddress, "127.0.0.1");
    client->sessionCookie = strdup("fuzz");
    // Listed in the session as the GET path lists a tunnel client, but
    // without the tunnel's reading thread: this loop is the reader, and the
    // record stays ours to destroy.
    {
        runtime::MutexHold clients(&gSession->clientListLock, runtime::LockRank::kClientList);
        registry::AppendClientToSession(gSession, client);
    }

    // The first byte sets the read size, the rest is the POST text.
    const size_t step = size_t(data[0] % 64) + 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t len = size - 1;
    wire::RtspFramer framer;
    http::Base64Stream decoder;
    guard::Login login;
    for (size_t at = 0; at < len; at += step) {
        const size_t n = len - at < step ? len - at : step;
        if (!http::FeedPostText(client, framer, decoder, login, text + at, n)) {
            break;
        }
    }
    connection::DestroyClient(client, connection::Teardown::Handle);
    close(pair[1]);
    return 0;
}
