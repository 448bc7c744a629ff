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
    r.host = hostPort.substr(0, colon);
    if (colon != std::string::npos) r.port = atoi(hostPort.c_str() + colon + 1);
    *out = r;
    return true;
}

std::string Header(const std::string& response, const std::string& name) {
    size_t at = response.find("\r\n" + name + ":");
    if (at == std::string::npos) return "";
    at += name.size() + 3;
    while (at < response.size() && response[at] == ' ') ++at;
    size_t end = response.find("\r\n", at);
    return response.substr(at, end - at);
}

int UdpPairSocket(int* rtcpOut, int* portOut) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            close(s);
            return -1;
        }
        int port = ntohs(a.sin_port);
        if (port % 2 == 0 && port < 65535) {
            int r = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            a.sin_port = htons(uint16_t(port + 1));
            if (r >= 0 && bind(r, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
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
