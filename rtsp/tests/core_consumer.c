/* An outside application: includes only the public header, links with
 * what pkg-config names, and runs the calling order the library expects. */
#include <arpa/inet.h>
#include <stdio.h>
#include <unistd.h>

#include "rtspserver.h"

/* A port on the loopback address that the kernel found free. */
static int FreePort(void) {
    struct sockaddr_in addr = {0};
    socklen_t len = sizeof addr;
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    /* The port was left at 0 by the initializer, which makes bind choose a free one; getsockname
       then reads back which one it was. */
    if (sock < 0 || bind(sock, (struct sockaddr*)&addr, sizeof addr) != 0 ||
        getsockname(sock, (struct sockaddr*)&addr, &len) != 0) {
        return -1;
    }
    /* The socket must let go of the port before the server can bind it. */
    close(sock);
    return ntohs(addr.sin_port);
}

/* The do/while makes the macro a single statement, and the return makes the first failed check end
   main with exit status 1. */
#define CHECK(cond)                                           \
    do {                                                      \
        if (!(cond)) {                                        \
            fprintf(stderr, "consumer: failed: %s\n", #cond); \
            return 1;                                         \
        }                                                     \
    } while (0)

int main(void) {
    static const uint8_t sps_pps[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1e, 0, 0, 0, 1, 0x68, 0xce};
    int32_t code = 0;
    int port = FreePort();
    CHECK(port > 0);
    CHECK(__version__ != NULL);

    intptr_t server = RTSPServerStart("127.0.0.1", port, 0, NULL, &code);
    /* Handles are integers and failure is -1, so a test against 0 or NULL would miss it. */
    CHECK(server != -1);
    intptr_t session =
        RTSPSessionCreate(server, "live", NULL, 0, 0, 0, 1, 5000, &code, NULL, NULL, 0);
    CHECK(session != -1);
    CHECK(RTSPAddStreamToSession(session, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                 (int32_t)sizeof sps_pps, sps_pps, 0) == 0);
    CHECK(RTSPAddStreamToSession(session, CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1, 0, NULL, 0) == 0);
    /* The session handle is the record's address as an integer, so looking the name up must give
       the same pointer. */
    CHECK(FindRTSPSession((RTSPServer*)server, "live") == (RTSPSession*)session);
    CHECK(RTSPServerShutdown(server) == 0);
    /* Shutdown also has to clear the global server pointer, so that nothing reaches the old record
       through it. */
    CHECK(gblRtspServer == NULL);
    printf("consumer: ok (%s)\n", __version__);
    return 0;
}
