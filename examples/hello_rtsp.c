/*
 * Starts an RTSP server on loopback, opens a session with one JPEG track, prints its URL and shuts
 * down without sending a frame.
 */
#include <rtspserver.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    int32_t err = 0, port = argc > 1 ? atoi(argv[1]) : 8554;
    intptr_t server = RTSPServerStart("127.0.0.1", port, 0, NULL, &err);
    /* A failed start also leaves -1 here, so the single test below catches both failures. */
    intptr_t session = server == -1 ? -1
                                    : RTSPSessionCreate(server, "live", NULL, 0, 1400, 1400, 0, 0,
                                                        &err, NULL, NULL, 0);
    if (session == -1 ||
        RTSPAddStreamToSession(session, CODEC_JPEG, CODEC_TYPE_VIDEO, 90000, 0, 0, NULL, 0) != 0)
        return 1;
    printf("rtsp://127.0.0.1:%d/live is open; feed it with RTPSendMJPEGData()\n", port);
    return RTSPServerShutdown(server) != 0;
}
