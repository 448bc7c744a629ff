// SETUP: one client stream per request, with its RTP socket and server
// port (UDP) or its interleaved channels (TCP), and the Transport reply.
#include "delivery/udp_send.h"
#include "handlers/common.h"
#include "handlers/identity.h"
#include "io/out_queue.h"
#include "registry/addresses.h"
#include "registry/client_list.h"
#include "registry/extras.h"
#include "runtime/net.h"
#include "wire/headers/transport.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef SO_NO_CHECK
#define SO_NO_CHECK 11
#endif

using namespace handlers;
using wire::headers::Delivery;
using wire::headers::NumberPair;
using wire::headers::Transport;
using wire::headers::TransportProtocol;

namespace {

int32_t StreamCountOf(const RTSPSession* session) {
    int32_t n = 0;
    for (const RTSPStream* s = session->streamList; s != nullptr; s = s->next) {
        ++n;
    }
    return n;
}

RTSPStream* StreamAt(RTSPSession* session, int32_t track) {
    RTSPStream* s = session->streamList;
    for (int32_t i = 0; s != nullptr && i < track; ++i) {
        s = s->next;
    }
    return s;
}

// The track number after "trackID=" in the URI; -1 when absent or invalid.
int32_t TrackFromUri(const char* uri) {
    const char* at = uri != nullptr ? std::strstr(uri, "trackID=") : nullptr;
    if (at == nullptr) {
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    const long track = std::strtol(at + 8, &end, 10);
    if (end == at + 8 || errno != 0 || track < 0 || track > 0x7fffffff) {
        return -1;
    }
    return int32_t(track);
}

// Hop limit of multicast datagrams (IPv4's TTL, IPv6's hop limit); the
// reply's ttl= tells the client.
constexpr unsigned char kMulticastTtl = 1;

// The hop limit on a socket that sends to a group of either family.
bool SetMulticastHops(int sock, const runtime::Address& group) {
    if (group.IsV6()) {
        const int hops = kMulticastTtl;
        return setsockopt(sock, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops) == 0;
    }
    const unsigned char ttl = kMulticastTtl;
    return setsockopt(sock, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
}

// Channels are asked for, or the lower transport is TCP.
bool IsTcp(const Transport& spec) {
    return spec.protocol == TransportProtocol::RtpAvpTcp || spec.interleaved.has_value();
}

// The client's RTP port; 0 (none) when the transport spec names none it
// can use.
int32_t ClientPortOf(const Transport& spec) {
    return spec.clientPort.has_value() ? int32_t(spec.clientPort->first) : 0;
}

// Media may leave the connection over plain UDP: always for a plain
// connection, on TLS only when its listener allows it.
bool ClearUdpAllowed(const RTSPClient* client) {
    const registry::ClientExtras extras = registry::ClientExtrasTable().Get(client);
    return !extras.secure || extras.clearUdpAllowed;
}

// Why a transport spec cannot be served, or that it can.
enum class Fit {
    Serves,
    NotRtpAvp,        // another protocol or profile
    NeedsClientPort,  // UDP, not joining a group, and no client port
    TcpInGroup,       // channels asked for in a multicast session
};

// A multicast session sends UDP to its group: a request for the group
// needs no port of its own, a unicast request gets the group too (with its
// port echoed). A TCP request without channels is answered with an empty
// Transport, as it always was.
Fit FitOf(const Transport& spec, bool multicastSession) {
    if (spec.protocol == TransportProtocol::Other) {
        return Fit::NotRtpAvp;
    }
    if (IsTcp(spec)) {
        return multicastSession && spec.interleaved.has_value() ? Fit::TcpInGroup : Fit::Serves;
    }
    if (multicastSession && spec.delivery == Delivery::Multicast) {
        return Fit::Serves;
    }
    return ClientPortOf(spec) > 0 ? Fit::Serves : Fit::NeedsClientPort;
}

// The transport spec SETUP answers: the first the server can serve, in the
// client's order. When none can be, the first RTP/AVP one, whose refusal (no client
// port, channels in a multicast session) is then given where it always
// was; null when every transport spec names another protocol or profile.
const Transport* SpecToAnswer(const std::vector<Transport>& offered, bool multicastSession) {
    const Transport* firstRtpAvp = nullptr;
    for (const Transport& spec : offered) {
        const Fit fit = FitOf(spec, multicastSession);
        if (fit == Fit::Serves) {
            return &spec;
        }
        if (fit != Fit::NotRtpAvp && firstRtpAvp == nullptr) {
            firstRtpAvp = &spec;
        }
    }
    return firstRtpAvp;
}

// How a UDP request asks to receive a stream.
struct UdpRequest {
    // The client asked for the group ("multicast" in its Transport) in a
    // multicast session: players ask so without a port of their own.
    bool joinsGroup = false;
    // A client port was given (and is echoed in the reply).
    bool hasClientPort = false;
};

UdpRequest ReadUdpRequest(const RTSPSession* session, const Transport& spec) {
    UdpRequest r;
    r.joinsGroup = session->isMulticast && spec.delivery == Delivery::Multicast;
    r.hasClientPort = !r.joinsGroup || spec.clientPort.has_value();
    return r;
}

// The client's RTP port, the first of its client_port pair. False after
// printing why.
bool ReadClientPort(const Transport& spec, RTSPClientStream* cs) {
    // Port 0 is no port a datagram can be sent to.
    if (ClientPortOf(spec) <= 0) {
        RtpRtspErrorPrint("Extraction of Client Port Failed \n");
        return false;
    }
    cs->clientPort = ClientPortOf(spec);
    RtpRtspInfoPrint("Client Port is  %d \n", cs->clientPort);
    return true;
}

// Socket, port and destination of a UDP client stream; false after
// printing why (the caller closes the socket).
bool OpenRtpSocket(RTSPClient* client, const RTSPStream* stream, RTSPClientStream* cs,
                   const Transport& spec, const UdpRequest& request) {
    if (request.hasClientPort && !ReadClientPort(spec, cs)) {
        return false;
    }
    // The stream's datagrams go to the group, or to the viewer at the
    // address its control connection came from, in that one's family.
    const RTSPSession* session = client->session;
    const runtime::Address peer =
        session->isMulticast ? registry::GroupOf(session) : registry::PeerOf(client);
    const uint16_t peerPort =
        session->isMulticast ? stream->multicastPort : uint16_t(cs->clientPort);
    cs->rtpSock = runtime::OpenUdpSocket(peer.family());
    if (cs->rtpSock < 0) {
        RtpRtspErrorPrint("Cannot Create RTP Socket to send data\n");
        return false;
    }
    int one = 1;
    if (setsockopt(cs->rtpSock, SOL_SOCKET, SO_NO_CHECK, &one, sizeof one) != 0) {
        RtpRtspErrorPrint("Cannot set the SO_NO_CHECK socket option\n");
        return false;
    }
    delivery::ForgetUdpSocket(cs->rtpSock);
    cs->serverPort = runtime::BindNextRtpPort(cs->rtpSock);
    if (cs->serverPort < 0) {
        RtpRtspErrorPrint("No free RTP port left\n");
        return false;
    }
    const runtime::SocketAddress to = peer.ToSocket(peerPort);
    if (connect(cs->rtpSock, to.get(), to.length) != 0) {
        RtpRtspErrorPrint("Cannot connect RTP Socket to client address\n");
        return false;
    }
    if (session->isMulticast && !SetMulticastHops(cs->rtpSock, peer)) {
        RtpRtspErrorPrint("Cannot set the Multicast TTL value of created socket\n");
        return false;
    }
    return true;
}

// A pair of consecutive numbers, RTP's and RTCP's.
NumberPair PairFrom(int32_t first) {
    return NumberPair{uint32_t(first), uint32_t(first) + 1};
}

// The reply's Transport value for a UDP client of a multicast session.
// ffmpeg and GStreamer open their group sockets on destination= and port=
// (neither looks at client_port for a group), and for an IPv4 group the
// SDP's connection line says 0.0.0.0, so this reply is where they learn the
// group. A request for unicast keeps the reply it always had: GStreamer
// takes it and joins the group, ffmpeg refuses it (the lower transport is
// not the one asked).
Transport MulticastReply(const RTSPSession* session, const RTSPStream* stream,
                         const RTSPClientStream* cs, const UdpRequest& request) {
    Transport reply;
    reply.protocol = TransportProtocol::RtpAvpUdp;
    reply.delivery = Delivery::Multicast;
    reply.destination = registry::GroupText(session);
    reply.port = PairFrom(stream->multicastPort);
    // A member of the group learns its hop limit; a client port given is
    // echoed (a unicast request always has one).
    if (request.joinsGroup) {
        reply.ttl = kMulticastTtl;
    }
    if (request.hasClientPort) {
        reply.clientPort = PairFrom(cs->clientPort);
    }
    return reply;
}

// The reply's Transport value; false when the request cannot be served.
bool ReplyTransport(const RTSPClient* client, const RTSPStream* stream, const RTSPClientStream* cs,
                    const Transport& spec, bool tcp, const UdpRequest& udp, int32_t rtcpChannel,
                    std::string& out) {
    const RTSPSession* session = client->session;
    Transport reply;
    reply.delivery = Delivery::Unicast;
    reply.source = registry::ServerAddressFor(client);
    if (session->isMulticast) {
        if (!tcp) {
            out = WriteTransport(MulticastReply(session, stream, cs, udp));
        } else if (spec.interleaved.has_value()) {
            RtpRtspErrorPrint("Multicasting cannot be done on TCP \n");
            return false;
        } else {
            out.clear();
        }
    } else if (tcp) {
        reply.protocol = TransportProtocol::RtpAvpTcp;
        reply.interleaved = PairFrom(rtcpChannel - 1);
        reply.serverPort = PairFrom(cs->serverPort);
        out = WriteTransport(reply);
    } else {
        reply.protocol = TransportProtocol::RtpAvpUdp;
        reply.clientPort = PairFrom(cs->clientPort);
        reply.serverPort = PairFrom(cs->serverPort);
        out = WriteTransport(reply);
    }
    return true;
}

int32_t FailSetup(RTSPClientStream* cs) {
    if (cs != nullptr) {
        if (cs->rtpSock >= 0) {
            close(cs->rtpSock);
        }
        std::free(cs);
    }
    return -1;
}

void AppendStream(RTSPClient* client, RTSPClientStream* cs) {
    RTSPClientStream** link = &client->streams;
    RTSPClientStream* last = nullptr;
    while (*link != nullptr) {
        last = *link;
        link = &(*link)->next;
    }
    cs->prev = last;
    *link = cs;
}

}  // namespace

namespace handlers {

int32_t Setup(RTSPClient* client, runtime::RandomSource& random) {
    RtpRtspInfoPrint("SETUP Handle received from client\n");
    RTSPSession* session = client->session;
    if (session == nullptr) {
        return -1;
    }
    if (client->state != STATE_DESCRIBED && client->state != STATE_READY) {
        RtpRtspErrorPrint("Invalid Method SETUP Received for this State \n");
        return kMethodNotValidInState;
    }
    const char* transport = GetRequestMsgHeader(client->request, "Transport");
    if (transport == nullptr) {
        RtpRtspErrorPrint("Invalid Request Message\n");
        return -1;
    }
    std::vector<Transport> offered;
    std::string why;
    if (!wire::headers::ParseTransports(transport, offered, why)) {
        RtpRtspErrorPrint("Invalid Transport header: %s\n", why.c_str());
        return -1;
    }
    if (!ClearUdpAllowed(client)) {
        // Media on a TLS connection stays inside it: only interleaved specs
        // can be served, and a request with none is refused 461 so that
        // the player sets up over TCP instead.
        std::erase_if(offered, [](const Transport& t) { return !IsTcp(t); });
        if (offered.empty()) {
            RtpRtspErrorPrint("UDP media refused on a TLS connection\n");
            return kUnsupportedTransport;
        }
    }
    const Transport* spec = SpecToAnswer(offered, session->isMulticast != 0);
    if (spec == nullptr) {
        RtpRtspErrorPrint("No transport in the request that the server can serve\n");
        return kUnsupportedTransport;
    }
    const bool tcp = IsTcp(*spec);
    if (tcp) {
        runtime::MutexHold clients(ClientListLock(client), runtime::LockRank::kClientList);
        client->transport = 1;
    }

    const int32_t track = TrackFromUri(client->request->uri);
    if (track < 0 || track >= StreamCountOf(session)) {
        RtpRtspErrorPrint("Invalid TrackID received from Client \n");
        return -1;
    }
    RTSPStream* stream = StreamAt(session, track);
    auto* cs = static_cast<RTSPClientStream*>(std::calloc(1, sizeof(RTSPClientStream)));
    if (cs == nullptr) {
        RtpRtspErrorPrint("Memory Allocation Failed \n");
        return -1;
    }
    cs->trackNumber = track + 1;
    cs->rtpSock = -1;
    // The channels come from the track number alone: the stream's shared
    // field is only a record of the last value handed out, so concurrent
    // SETUPs of the same track cannot shift each other's channels.
    const int32_t rtcpChannel = 2 * track + 1;
    const UdpRequest udp = ReadUdpRequest(session, *spec);
    if (tcp) {
        cs->clientPort = 2 * track;
        RtpRtspInfoPrint("TCP Interleaved Value is %d \n", cs->clientPort);
        runtime::MutexHold clients(ClientListLock(client), runtime::LockRank::kClientList);
        stream->interleavedChannel = rtcpChannel;
    } else if (!OpenRtpSocket(client, stream, cs, *spec, udp)) {
        return FailSetup(cs);
    }
    const size_t nameLen = strnlen(stream->encodingName, sizeof cs->encodingName - 1);
    std::memcpy(cs->encodingName, stream->encodingName, nameLen);
    cs->client = client;

    if (StartOkResponse(client, nullptr) != 0) {
        return FailSetup(cs);
    }
    std::string reply;
    if (!ReplyTransport(client, stream, cs, *spec, tcp, udp, rtcpChannel, reply)) {
        return FailSetup(cs);
    }
    if (AddResponseHeader(client->response, "Transport", reply.c_str()) != 0) {
        RtpRtspErrorPrint(session->isMulticast ? "Error In Copying Response Header Field\n"
                                               : "Error In Adding Response Header Field\n");
        return FailSetup(cs);
    }
    if (!AddHeader(client, "Cache-Control", "no-cache")) {
        return FailSetup(cs);
    }
    EnsureSessionId(client, random);
    if (!AddSessionHeader(client)) {
        return FailSetup(cs);
    }
    cs->ssrc = NewSsrc(random);
    cs->setupNtpSeconds = uint32_t(GetNtpTime() >> 32);
    {
        runtime::MutexHold clients(ClientListLock(client), runtime::LockRank::kClientList);
        client->interleaved = tcp ? 1 : 0;
        AppendStream(client, cs);
        // Counted with the stream it stands for: a client's destroy takes
        // one off for each stream in its list, so a refused SETUP adds none.
        registry::AddToViewerCount(tcp ? session->tcpClientCount : session->udpClientCount, 1);
        client->state = STATE_READY;
    }
    if (tcp) {
        // RTP and RTCP will share the connection with the responses (this
        // one's included): from now on everything written to it goes
        // through the viewer's queue, in order, and nothing waits on it.
        io::AttachQueue(client, client->sock);
    }
    return 0;
}

}  // namespace handlers

extern "C" RTSP_API int32_t RTSPSetupHandle(RTSPClient* client) {
    return handlers::Setup(client, runtime::SecureRandom());
}
