// SETUP and PLAY in a multicast session, IPv4 and IPv6 groups. Runs only
// inside the network namespace that conn_netns_run.sh creates (lo, and the
// namespace's own pair of devices for IPv6 groups).
#include "conn_fixture.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace conntest {
namespace {

const char kGroup[] = "239.255.12.1";
const char kGroup6[] = "ff15::efc0:12";

// Only lo and the pair conn_netns_run.sh joins to itself for IPv6 groups in
// this namespace: nothing sent here can reach a real network.
bool OnlyLoopback() {
    struct if_nameindex* names = if_nameindex();
    if (names == nullptr) {
        return false;
    }
    bool onlyLo = true;
    for (struct if_nameindex* n = names; n->if_index != 0; ++n) {
        if (std::strcmp(n->if_name, "lo") != 0 && std::strcmp(n->if_name, "mc6a") != 0 &&
            std::strcmp(n->if_name, "mc6b") != 0) {
            onlyLo = false;
        }
    }
    if_freenameindex(names);
    return onlyLo;
}

class ConnMulticast : public ConnFixture {
protected:
    void SetUp() override {
        if (!OnlyLoopback()) {
            GTEST_FAIL() << "run through conn_netns_run.sh: other interfaces than lo are present";
        }
        ConnFixture::SetUp();
    }
};

TEST_F(ConnMulticast, SetupRepliesAndGroupDelivery) {
    RTSPSession* session =
        AddSession("group", {.streams = 2, .rtcp = 1, .srInterval = 1000, .multicast = kGroup});
    RawClient c(port);
    const Response describe = c.Request("DESCRIBE", Url("group"));
    ASSERT_EQ(describe.status, 200);
    EXPECT_NE(describe.body.find(std::string(" IN IP4 ") + kGroup + "\r\n"), std::string::npos);
    EXPECT_NE(describe.body.find("c=IN IP4 0.0.0.0\r\n"), std::string::npos);

    EXPECT_EQ(c.Request("SETUP", Url("group") + "/trackID=0",
                        "Transport: RTP/AVP/TCP;interleaved=0-1\r\n")
                  .status,
              400);
    const Response setup = c.Request("SETUP", Url("group") + "/trackID=1",
                                     "Transport: RTP/AVP;unicast;client_port=6000-6001\r\n");
    ASSERT_EQ(setup.status, 200);
    EXPECT_EQ(setup.Header("Transport"), std::string("RTP/AVP/UDP;multicast;destination=") +
                                             kGroup + ";port=5006-5007;client_port=6000-6001");

    // The stream's socket sends to the group with TTL 1.
    int rtpSock = -1;
    WithFirstClient(session, [&](RTSPClient* client) { rtpSock = client->streams->rtpSock; });
    ASSERT_GE(rtpSock, 0);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    ASSERT_EQ(getpeername(rtpSock, reinterpret_cast<sockaddr*>(&peer), &len), 0);
    char text[16];
    EXPECT_STREQ(inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text), kGroup);
    EXPECT_EQ(ntohs(peer.sin_port), 5006);
    unsigned char ttl = 0;
    socklen_t ttlLen = sizeof ttl;
    ASSERT_EQ(getsockopt(rtpSock, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, &ttlLen), 0);
    EXPECT_EQ(ttl, 1);

    int member = socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(member, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(5006);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(member, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ip_mreq join{};
    inet_pton(AF_INET, kGroup, &join.imr_multiaddr);
    join.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(setsockopt(member, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);
    ASSERT_EQ(send(rtpSock, "probe", 5, 0), 5);
    pollfd p{member, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    char got[8] = {};
    EXPECT_EQ(recv(member, got, sizeof got, 0), 5);
    EXPECT_STREQ(got, "probe");
    close(member);

    // No RTCP for multicast sessions.
    ASSERT_EQ(c.Request("PLAY", Url("group")).status, 200);
    WithFirstClient(session, [&](RTSPClient* client) {
        EXPECT_EQ(client->streams->rtcpStreamHandle, nullptr);
    });
}

// The reply for a stream of the group at kGroup; `tail` follows the group.
std::string GroupReply(const char* tail) {
    return std::string("RTP/AVP/UDP;multicast;destination=") + kGroup + tail;
}

// How players ask for the two streams of a multicast session, and what each
// SETUP must answer.
struct JoinCase {
    const char* name;
    const char* transport[2];  // per track
    const char* replyTail[2];  // the reply after the group address
};

const JoinCase kJoinCases[] = {
    // ffmpeg -rtsp_transport udp_multicast
    {"ffmpeg udp_multicast",
     {"RTP/AVP/UDP;multicast", "RTP/AVP/UDP;multicast"},
     {";port=5004-5005;ttl=1", ";port=5006-5007;ttl=1"}},
    // GStreamer rtspsrc protocols=udp-mcast
    {"GStreamer udp-mcast",
     {"RTP/AVP;multicast", "RTP/AVP;multicast"},
     {";port=5004-5005;ttl=1", ";port=5006-5007;ttl=1"}},
    // A request for unicast gets the group with its own port echoed.
    {"unicast request",
     {"RTP/AVP;unicast;client_port=6000-6001", "RTP/AVP/UDP;unicast;client_port=6002-6003"},
     {";port=5004-5005;client_port=6000-6001", ";port=5006-5007;client_port=6002-6003"}},
    // GStreamer asking for unicast takes the group from the first reply and
    // asks for the second stream as a group member.
    {"GStreamer udp, then the group",
     {"RTP/AVP;unicast;client_port=6000-6001", "RTP/AVP;multicast"},
     {";port=5004-5005;client_port=6000-6001", ";port=5006-5007;ttl=1"}},
    // A client port given with the group request is echoed; names and
    // spacing as clients write them.
    // A client offering TCP first is answered with the group it offers
    // next: a multicast session has no channels to give.
    {"TCP offered before the group",
     {"RTP/AVP/TCP;unicast;interleaved=0-1,RTP/AVP;multicast",
      "RTP/AVP/TCP;unicast;interleaved=2-3,RTP/AVP/UDP;multicast"},
     {";port=5004-5005;ttl=1", ";port=5006-5007;ttl=1"}},
    {"group request with a client port",
     {"RTP/AVP;multicast;client_port=6000-6001", "RTP/AVP/UDP; MULTICAST ;client_port=6002-6003"},
     {";port=5004-5005;ttl=1;client_port=6000-6001",
      ";port=5006-5007;ttl=1;client_port=6002-6003"}},
};

TEST_F(ConnMulticast, PlayersJoinTheGroupWithOrWithoutAClientPort) {
    AddSession("group", {.streams = 2, .multicast = kGroup});
    for (const JoinCase& jc : kJoinCases) {
        SCOPED_TRACE(jc.name);
        RawClient c(port);
        ASSERT_EQ(c.Request("DESCRIBE", Url("group")).status, 200);
        for (int track = 0; track < 2; ++track) {
            SCOPED_TRACE(track);
            const Response setup =
                c.Request("SETUP", Url("group") + "/trackID=" + std::to_string(track),
                          std::string("Transport: ") + jc.transport[track] + "\r\n");
            ASSERT_EQ(setup.status, 200) << setup.raw;
            EXPECT_EQ(setup.Header("Transport"), GroupReply(jc.replyTail[track]));
        }
        EXPECT_EQ(c.Request("PLAY", Url("group")).status, 200);
    }
}

// An IPv6 group: named in the description (no TTL on the connection line)
// and in the Transport reply, a hop limit of 1 on the stream's socket, and
// the datagrams reach a member of the group.
TEST_F(ConnMulticast, Ipv6GroupDescriptionRepliesAndDelivery) {
    if (if_nametoindex("mc6a") == 0) {
        GTEST_SKIP() << "no IPv6 multicast in this namespace (no veth devices or no IPv6)";
    }
    RTSPSession* session = AddSession("group6", {.streams = 2, .multicast = kGroup6});
    char group[RTSP_ADDRESS_TEXT_SIZE];
    ASSERT_EQ(RTSPSessionMulticastGroup(reinterpret_cast<intptr_t>(session), group, sizeof group),
              0);
    EXPECT_STREQ(group, kGroup6);
    // The stream's socket sends to the group with a hop limit of 1.
    // (The first client of the list, which stays to the end.)
    RawClient first(port);
    ASSERT_EQ(first.Request("DESCRIBE", Url("group6")).status, 200);
    ASSERT_EQ(
        first.Request("SETUP", Url("group6") + "/trackID=0", "Transport: RTP/AVP/UDP;multicast\r\n")
            .status,
        200);
    int rtpSock = -1;
    WithFirstClient(session, [&](RTSPClient* client) { rtpSock = client->streams->rtpSock; });
    ASSERT_GE(rtpSock, 0);
    sockaddr_in6 peer{};
    socklen_t len = sizeof peer;
    ASSERT_EQ(getpeername(rtpSock, reinterpret_cast<sockaddr*>(&peer), &len), 0);
    ASSERT_EQ(peer.sin6_family, AF_INET6);
    char text[INET6_ADDRSTRLEN];
    EXPECT_STREQ(inet_ntop(AF_INET6, &peer.sin6_addr, text, sizeof text), kGroup6);
    EXPECT_EQ(ntohs(peer.sin6_port), 5004);
    int hops = 0;
    socklen_t hopsLen = sizeof hops;
    ASSERT_EQ(getsockopt(rtpSock, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, &hopsLen), 0);
    EXPECT_EQ(hops, 1);

    int member = socket(AF_INET6, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(member, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    local.sin6_port = htons(5004);
    local.sin6_addr = in6addr_any;
    ASSERT_EQ(bind(member, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ipv6_mreq join{};
    inet_pton(AF_INET6, kGroup6, &join.ipv6mr_multiaddr);
    ASSERT_EQ(setsockopt(member, IPPROTO_IPV6, IPV6_JOIN_GROUP, &join, sizeof join), 0);
    ASSERT_EQ(send(rtpSock, "probe", 5, 0), 5);
    pollfd p{member, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    char got[8] = {};
    EXPECT_EQ(recv(member, got, sizeof got, 0), 5);
    EXPECT_STREQ(got, "probe");
    close(member);

    // Every way players join, as for an IPv4 group.
    for (const JoinCase& jc : kJoinCases) {
        SCOPED_TRACE(jc.name);
        RawClient c(port);
        const Response describe = c.Request("DESCRIBE", Url("group6"));
        ASSERT_EQ(describe.status, 200);
        EXPECT_NE(describe.body.find(std::string(" IN IP6 ") + kGroup6 + "\r\nc=IN IP6 " + kGroup6 +
                                     "\r\n"),
                  std::string::npos)
            << describe.body;
        for (int track = 0; track < 2; ++track) {
            const Response setup =
                c.Request("SETUP", Url("group6") + "/trackID=" + std::to_string(track),
                          std::string("Transport: ") + jc.transport[track] + "\r\n");
            ASSERT_EQ(setup.status, 200) << setup.raw;
            EXPECT_EQ(setup.Header("Transport"), std::string("RTP/AVP/UDP;multicast;destination=") +
                                                     kGroup6 + jc.replyTail[track]);
        }
        EXPECT_EQ(c.Request("PLAY", Url("group6")).status, 200);
    }
}

// Only a multicast session has a group to offer: elsewhere a request for
// the group still needs the client's port.
TEST_F(ConnMulticast, GroupRequestInUnicastSessionNeedsAPort) {
    AddSession("single", {.streams = 1});
    RawClient c(port);
    ASSERT_EQ(c.Request("DESCRIBE", Url("single")).status, 200);
    EXPECT_EQ(
        c.Request("SETUP", Url("single") + "/trackID=0", "Transport: RTP/AVP;multicast\r\n").status,
        400);
}

}  // namespace
}  // namespace conntest
