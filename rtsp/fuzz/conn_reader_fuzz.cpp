// Feeds arbitrary bytes, as a peer would send them on the control
// connection, through the connection's framing and request handling:
// requests (joined to a real session, answered on a socket pair) mixed
// with '$' interleaved frames that reach RTCP after a TCP SETUP and PLAY.
// An input that starts with '!' goes (without the '!') to a second server
// that has access control on: Digest and Basic (allowed on plain TCP here,
// so that a seed can log in as alice with "wonderland") and a rights
// callback that keeps alice out of the session "group"; refusals are
// answered without the usual wait.
#include "connection/destroy.h"
#include "connection/reader.h"
#include "connection/tracking.h"
#include "guard/clock.h"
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
RTSPServer* gGuardedServer = nullptr;

// alice's hashes for the realm "fuzz" and the password "wonderland".
int Credentials(void*, const char* user, const char*, const char* algorithm, char* ha1,
                size_t size) {
    if (std::strcmp(user, "alice") != 0) return 1;
    const char* hex = std::strcmp(algorithm, "MD5") == 0
                          ? "4e248bdd84ca7d925a870c0b21509962"
                          : "0117630fb78414f016678aee6ec1ae42773e1f9e86e03f64924259af6de0155a";
    std::snprintf(ha1, size, "%s", hex);
    return 0;
}

int Authorise(void*, const char* user, const char* session, const char*, const char*) {
    return std::strcmp(user, "alice") == 0 && std::strcmp(session, "group") == 0 ? 1 : 0;
}

uint16_t FreePort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    close(probe);
    return ntohs(a.sin_port);
}

// A server with the sessions "live" (H.264 and PCMU, RTCP on) and "group"
// (multicast).
RTSPServer* StartServer() {
    int32_t code = 0;
    intptr_t server = RTSPServerStart("127.0.0.1", FreePort(), 0, nullptr, &code);
    if (server == -1) {
        abort();
    }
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
    return reinterpret_cast<RTSPServer*>(server);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (freopen("/dev/null", "w", stdout) == nullptr) {
        return 0;
    }
    // Listeners on kernel-chosen loopback ports; nobody connects to them.
    gServer = StartServer();
    gGuardedServer = StartServer();
    RTSPAuthConfig config{};
    config.realm = "fuzz";
    config.credentials = Credentials;
    config.authorise = Authorise;
    config.allowBasicOnPlainTcp = 1;
    if (RTSPServerSetAuth(reinterpret_cast<intptr_t>(gGuardedServer), &config) != 0) {
        abort();
    }
    guard::SetFailureDelayForTests(0, 0);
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
    RTSPServer* server = gServer;
    if (size > 0 && data[0] == '!') {
        server = gGuardedServer;
        ++data;
        --size;
    }
    client->server = server;
    strcpy(client->ipAddress, "127.0.0.1");
    connection::AdmitConnection(server, client);

    wire::RtspFramer framer;
    guard::Login login;
    connection::Next how = connection::Next::Continue;
    size_t at = 0;
    while (at < size && how == connection::Next::Continue) {
        at += framer.Append(reinterpret_cast<const char*>(data) + at, size - at);
        how = connection::HandleUnits(client, framer, login);
    }
    // A refused client has left its session; either way the record goes
    // the one way every client record goes.
    connection::DestroyClient(client, client->session != nullptr ? connection::Teardown::Handle
                                                                 : connection::Teardown::Unlisted);
    connection::ForgetConnection(client);
    close(pair[1]);
    return 0;
}
