// Receivers added by the application: a client that never speaks RTSP,
// playing one stream of a session to a plain RTP port. It has no
// connection thread (thread 0), so the RTP core addresses each datagram
// to its address and clientPort explicitly, and it gets no RTCP session.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "connection/destroy.h"
#include "delivery/udp_send.h"
#include "handlers/identity.h"
#include "registry/addresses.h"
#include "registry/client_list.h"
#include "registry/extras.h"
#include "rtspserver.h"
#include "runtime/address.h"
#include "runtime/lock.h"
#include "runtime/net.h"

namespace {

int32_t Refuse(int32_t* errorCode, int32_t code) {
    if (errorCode != nullptr) *errorCode = code;
    return -1;
}

const RTSPStream* FindStreamByCodec(const RTSPSession* session, int32_t codec) {
    for (const RTSPStream* s = session->streamList; s != nullptr; s = s->next) {
        if (s->streamCodec == codec) return s;
    }
    return nullptr;
}

void FreeUnlisted(RTSPClient* client) {
    connection::DestroyClient(client, connection::Teardown::Unlisted);
}

}  // namespace

extern "C" RTSP_API intptr_t AddThirdPartyClient(intptr_t sessionHandle, const char* clientIp,
                                                 int32_t clientPort, int32_t streamCodec,
                                                 int32_t* errorCode) {
    // The address must be one the RTP core can send to (dotted IPv4 or an
    // IPv6 literal), and the port a real UDP port.
    const std::optional<runtime::Address> peer =
        clientIp != nullptr ? runtime::Address::Parse(clientIp) : std::nullopt;
    if (!peer || sessionHandle <= 0 || clientPort <= 0 || clientPort > 65535 || streamCodec < 100 ||
        streamCodec > 300) {
        RtpRtspErrorPrint("Invalid input arguments passed\n");
        return Refuse(errorCode, RTSP_ERR_INVALID_ARGUMENT);
    }
    if (ValidateSessionHandle(sessionHandle) != 0) {
        RtpRtspErrorPrint("Invalid RTSP session Handle passed \n");
        return Refuse(errorCode, RTSP_ERR_INVALID_ARGUMENT);
    }
    auto* session = reinterpret_cast<RTSPSession*>(sessionHandle);
    const RTSPStream* stream = FindStreamByCodec(session, streamCodec);
    if (stream == nullptr) {
        RtpRtspErrorPrint(" rtspStreamTemp is NULL for %d \n", streamCodec);
        return Refuse(errorCode, RTSP_ERR_UNLOCK);
    }

    auto* client = static_cast<RTSPClient*>(std::calloc(1, sizeof(RTSPClient)));
    if (client == nullptr) {
        RtpRtspErrorPrint("Cannot allocate memory for RTSPClient structure\n");
        return Refuse(errorCode, RTSP_ERR_NO_MEMORY);
    }
    registry::SetReceiverAddress(client, clientIp, *peer);
    client->transport = 0;
    client->sock = -1;
    client->httpPostSock = -1;
    client->thread = 0;
    client->session = session;
    client->server = session->server;
    client->interleaved = 0;
    RtpRtspDebugPrint(3, "IP Address of ThirdParty Connected Client is %s\n", peer->Text().c_str());

    auto* cs = static_cast<RTSPClientStream*>(std::calloc(1, sizeof(RTSPClientStream)));
    if (cs == nullptr) {
        RtpRtspErrorPrint("Memory Allocation Failed \n");
        FreeUnlisted(client);
        return Refuse(errorCode, RTSP_ERR_NO_MEMORY);
    }
    client->streams = cs;
    cs->client = client;
    cs->clientPort = clientPort;
    RtpRtspInfoPrint("Client Port is  %d \n", cs->clientPort);
    cs->rtpSock = runtime::OpenUdpSocket(peer->family());
    delivery::ForgetUdpSocket(cs->rtpSock);
    const int32_t port = cs->rtpSock < 0 ? -1 : runtime::BindNextRtpPort(cs->rtpSock);
    if (port < 0) {
        RtpRtspErrorPrint("Cannot Create RTP Socket to send data\n");
        FreeUnlisted(client);
        return Refuse(errorCode, RTSP_ERR_SOCKET);
    }
    cs->serverPort = port;
    // A client stream's name field is shorter than the stream's; it keeps
    // what fits and stays terminated.
    std::memcpy(cs->encodingName, stream->encodingName,
                strnlen(stream->encodingName, sizeof cs->encodingName - 1));
    cs->ssrc = handlers::NewSsrc(runtime::SecureRandom());
    cs->setupNtpSeconds = uint32_t(GetNtpTime() >> 32);
    cs->trackNumber = 0;
    cs->rtcpStreamHandle = nullptr;
    RtpRtspDebugPrint(3, "Setting Client State to Playing \n");
    client->state = STATE_PLAYING;

    // Listed fully built: the RTP core may send to it as soon as it sees it.
    runtime::MutexHold clients(&session->clientListLock, runtime::LockRank::kClientList);
    if (!clients.locked()) {
        RtpRtspErrorPrint("Connected Client List Lock Failed \n");
        FreeUnlisted(client);
        return Refuse(errorCode, RTSP_ERR_LOCK);
    }
    registry::AppendClientToSession(session, client);
    registry::AddToViewerCount(session->udpClientCount, 1);
    registry::NoteReceiverListed(client);
    if (!clients.release()) {
        // The client is listed and live by now: freeing it would leave the
        // list pointing at freed memory, so its handle is still returned.
        RtpRtspErrorPrint("Unlocking of Connected Client List Failed \n");
    }
    const auto handle = reinterpret_cast<intptr_t>(client);
    RtpRtspDebugPrint(3, "Returning Successfully with Third Party Client Handle : %ld \n",
                      long(handle));
    return handle;
}

extern "C" RTSP_API int32_t DelThirdPartyClient(intptr_t clientHandle) {
    if (clientHandle <= 0) {
        RtpRtspErrorPrint("Invalid input arguments passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    auto* client = reinterpret_cast<RTSPClient*>(clientHandle);
    // A handle removed before must not be freed again, and a client with a
    // connection thread belongs to that thread: only a listed receiver is
    // taken, by its address alone, without walking the sessions' lists
    // (which other sessions' viewers change meanwhile).
    if (!registry::ClaimReceiver(client)) {
        RtpRtspErrorPrint("Unable to destroy Third Party client\n");
        return -1;
    }
    if (connection::DestroyClient(client, connection::Teardown::Listed) != 0) {
        RtpRtspErrorPrint("Unable to destroy Third Party client\n");
        return -1;
    }
    RtpRtspInfoPrint("Third Party Client destroyed successfully\n");
    return 0;
}
