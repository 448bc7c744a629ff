/*
 * Takes RTSP URLs and replies apart and prepares addresses and UDP port pairs for the bench tools.
 * The host from a parsed URL has lost its IPv6 brackets and can go straight to HostAddress(),
 * which UdpPairSocket() also uses to choose the address family. Host names are not looked up, so a
 * URL with one parses but yields no address. No state is kept between calls, and the caller owns
 * both sockets of a pair.
 */
#include "rtsp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace benchrtsp {

bool ParseUrl(const std::string& u, Url* out) {
    Url r;
    r.text = u;
    size_t schemeEnd = 7;
    if (u.rfind("rtsps://", 0) == 0) {
        r.tls = true;
        r.port = 322;
        schemeEnd = 8;
    } else if (u.rfind("rtsp://", 0) != 0) {
        return false;
    }
    std::string rest = u.substr(schemeEnd);
    size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    r.path = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t colon = hostPort.find(':');
    if (!hostPort.empty() && hostPort[0] == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos) return false;
        r.host = hostPort.substr(1, close - 1);
        // Searched from the bracket on, because the colons inside an IPv6 address do not introduce
        // a port.
        colon = hostPort.find(':', close);
    } else {
        r.host = hostPort.substr(0, colon);
    }
    if (colon != std::string::npos) r.port = atoi(hostPort.c_str() + colon + 1);
    *out = r;
    return true;
}

bool HostAddress(const std::string& host, int port, sockaddr_storage* out, socklen_t* length) {
    *out = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(out);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        *length = sizeof(*v4);
        return true;
    }
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        *length = sizeof(*v6);
        return true;
    }
    return false;
}

std::string Header(const std::string& response, const std::string& name) {
    size_t at = response.find("\r\n" + name + ":");
    if (at == std::string::npos) return "";
    // Skips the line break, the name and the colon: 2 + 4 + 1 = 7 characters for CSeq.
    at += name.size() + 3;
    while (at < response.size() && response[at] == ' ') ++at;
    size_t end = response.find("\r\n", at);
    // Without a closing line break end is npos, and the count is then large enough to take the
    // rest of the text.
    return response.substr(at, end - at);
}

int UdpPairSocket(int* rtcpOut, int* portOut, const std::string& host) {
    sockaddr_storage a{};
    socklen_t size = 0;
    if (!HostAddress(host, 0, &a, &size)) return -1;
    // The port field sits at the same place in both families' records.
    auto* port16 = &reinterpret_cast<sockaddr_in*>(&a)->sin_port;
    for (int attempt = 0; attempt < 200; ++attempt) {
        *port16 = 0;
        // Port 0 lets the kernel choose. An odd choice, or an even one whose upper neighbour is
        // taken, is closed and tried again, up to 200 times; 40000 is kept if 40001 can be bound
        // too.
        int s = socket(a.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) return -1;
        socklen_t len = size;
        if (bind(s, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            close(s);
            return -1;
        }
        int port = ntohs(*port16);
        if (port % 2 == 0 && port < 65535) {
            int r = socket(a.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            *port16 = htons(uint16_t(port + 1));
            if (r >= 0 && bind(r, reinterpret_cast<sockaddr*>(&a), size) == 0) {
                *rtcpOut = r;
                *portOut = port;
                return s;
            }
            if (r >= 0) close(r);
        }
        close(s);
    }
    return -1;
}

}  // namespace benchrtsp
