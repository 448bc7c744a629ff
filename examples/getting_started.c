#include <rtspserver.h>
#include <stdio.h>
#include <stdlib.h>

/* Stand-ins for an encoder's output: H.264 parameter sets and a slice (each
 * NAL unit behind a 4-byte start code), an ADTS header and an AAC frame. */
static const uint8_t sps_pps[] = {0, 0, 0, 1, 0x67, 0x42, 0,    0x1e,
                                  0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80};
static const uint8_t idr[] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x10};
static const uint8_t adts[] = {0xff, 0xf1, 0x4c, 0x80, 0x02, 0x1f, 0xfc}; /* 48 kHz stereo */
static const uint8_t aac[] = {0x21, 0x00, 0x49, 0x90, 0x02, 0x19, 0x00, 0x23, 0x80};

int main(int argc, char** argv) {
    int32_t err = 0, port = argc > 1 ? atoi(argv[1]) : 8554;
    /* 1. A server; 2. a session "live": unicast, default MTUs, RTCP every 5 s. */
    intptr_t server = RTSPServerStart("127.0.0.1", port, 0, NULL, &err);
    intptr_t session = server == -1 ? -1
                                    : RTSPSessionCreate(server, "live", NULL, 0, 0, 0, 1, 5000,
                                                        &err, NULL, NULL, 0);
    /* 3. Track 0 H.264 (90 kHz) with its parameter sets, track 1 AAC (48 kHz, 2 channels). */
    if (session == -1 ||
        RTSPAddStreamToSession(session, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                               (int32_t)sizeof sps_pps, sps_pps, 0) != 0 ||
        RTSPAddStreamToSession(session, CODEC_AAC, CODEC_TYPE_AUDIO, 48000, 2, (int32_t)sizeof adts,
                               adts, 0) != 0) {
        fprintf(stderr, "set-up failed (%d)\n", err);
        return 1;
    }
    printf("rtsp://127.0.0.1:%d/live is open\n", port);
    /* 4. Each frame with its media time in 90 kHz units: picture n of 25 per
     * second at n * 3600, AAC frame k of 1024 samples at 48 kHz at k * 1920.
     * RTP_ERR_NO_CLIENT: nobody watches yet. */
    for (uint64_t n = 0; n < 3; ++n) {
        int32_t v = RTPSendH264Data(session, idr, (int32_t)sizeof idr, NULL, 0, 0, n * 3600, 0, 0,
                                    NULL, 0, 1);
        int32_t a =
            RTPSendAACData(session, aac, (int32_t)sizeof aac, NULL, 0, 0, n * 1920, 0, 0, NULL, 0);
        if ((v != 0 && v != RTP_ERR_NO_CLIENT) || (a != 0 && a != RTP_ERR_NO_CLIENT)) return 1;
    }
    /* 5. Sending has stopped: the session goes, then the server. */
    return RTSPSessionDestroy(session) != 0 || RTSPServerShutdown(server) != 0;
}
