// Feeds arbitrary bytes, as a peer would send them on the control
// connection, through the connection's framing and request handling:
// requests (joined to a real session, answered on a socket pair) mixed
// with '$' interleaved frames that reach RTCP after a TCP SETUP and PLAY.
#include "connection/destroy.h"
#include "connection/reader.h"
#include "connection/tracking.h"
#include "rtspserver.h"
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
    RTSPAddStreamToSession(session, CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1, 0, nullptr, 0);
    // A multicast session for the group requests. Its SETUP only connects a
    // socket to the group; nothing here sends media, so nothing leaves.
    intptr_t group = RTSPSessionCreate(server, "group", "239.255.12.1", 0, 0, 0, 0, 0, &code,
                                       nullptr, nullptr, 0);
    RTSPAddStreamToSession(group, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0, sizeof h264, h264, 5004);
    RTSPAddStreamToSession(group, CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1, 0, nullptr, 5006);
    // The same with an IPv6 group (its socket and hop limit, the description's
    // IN IP6 lines).
    intptr_t group6 = RTSPSessionCreate(server, "group6", "ff15::efc0:12", 0, 0, 0, 0, 0, &code,
                                        nullptr, nullptr, 0);
    RTSPAddStreamToSession(group6, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0, sizeof h264, h264, 5004);
    RTSPAddStreamToSession(group6, CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1, 0, nullptr, 5006);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    strcpy(client->ipAddress, "127.0.0.1");
    connection::AdmitConnection(gServer, client);

    wire::RtspFramer framer;
    connection::Next how = connection::Next::Continue;
    size_t at = 0;
    while (at < size && how == connection::Next::Continue) {
        at += framer.Append(reinterpret_cast<const char*>(data) + at, size - at);
        how = connection::HandleUnits(client, framer);
    }
    // A refused client has left its session; either way the record goes
    // the one way every client record goes.
    connection::DestroyClient(client, client->session != nullptr ? connection::Teardown::Handle
                                                                 : connection::Teardown::Unlisted);
    connection::ForgetConnection(client);
    close(pair[1]);
    return 0;
}
