/* One H.264 + AAC session, from start to shutdown.
 *
 *   live_h264_aac VIDEO.h264 AUDIO.aac [PORT [SECONDS]]
 *
 * The inputs stand for a live encoder's output (files or pipes, "-" for
 * standard input): H.264 in Annex B form at 25 pictures per second, and AAC
 * in ADTS framing. Each is fed from a thread of its own, one unit at a
 * time, at the pace of its media time, which is also its time stamp. A
 * capture loop would take the time stamp from the capture clock instead.
 * Viewers open rtsp://127.0.0.1:PORT/live; the program ends after SECONDS
 * (default: when interrupted). */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <rtspserver.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "media_source.h"

enum { kPicturesPerSecond = 25, kSamplesPerAacFrame = 1024 };

static atomic_int stop;

struct feed {
    intptr_t session;
    struct media_source* source;
    struct timespec start;
};

/* Sleeps until `ticks` of a 90 kHz clock after the start. */
static void wait_until(const struct timespec* start, uint64_t ticks) {
    struct timespec at = *start;
    at.tv_sec += (time_t)(ticks / 90000);
    at.tv_nsec += (long)(ticks % 90000 * 100000 / 9);
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec++;
        at.tv_nsec -= 1000000000L;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL);
}

static void report(const char* what, int32_t result) {
    /* No viewer yet is no error: the frame simply goes nowhere. */
    if (result != 0 && result != RTP_ERR_NO_CLIENT) fprintf(stderr, "%s: %d\n", what, result);
}

static void* feed_video(void* arg) {
    struct feed* f = arg;
    struct media_unit u;
    uint64_t picture = 0;
    while (!atomic_load(&stop) && media_next(f->source, &u) == 1) {
        uint64_t ts = picture * 90000 / kPicturesPerSecond; /* the RTP time stamp, 90 kHz */
        wait_until(&f->start, ts);
        /* Every NAL unit of a picture carries its time stamp; the last sets FrameEnd. */
        report("H.264", RTPSendH264Data(f->session, u.data, u.length, NULL, 0, 0, ts, 0, 0, NULL, 0,
                                        (uint8_t)u.frame_end));
        if (u.frame_end) picture++;
    }
    return NULL;
}

static void* feed_audio(void* arg) {
    struct feed* f = arg;
    struct media_unit u;
    uint64_t samples = 0;
    while (!atomic_load(&stop) && media_next(f->source, &u) == 1) {
        /* Audio time stamps are 90 kHz times too; the library converts them. */
        uint64_t ts = samples * 90000 / (uint64_t)f->source->sample_rate;
        wait_until(&f->start, ts);
        report("AAC", RTPSendAACData(f->session, u.data, u.length, NULL, 0, 0, ts, 0, 0, NULL, 0));
        samples += kSamplesPerAacFrame;
    }
    return NULL;
}

/* On the viewer's connection thread, no lock held: printing is fine, and
 * accepting the Range of a PLAY (players send one) lets it play. */
static void* on_event(RTSPClient* client, RTSPSession* session, int event, void* arg) {
    if (event == RTSP_EVENT_PLAY)
        printf("%s plays %s\n", (const char*)client, (const char*)session);
    if (event == RTSP_EVENT_CLIENT_LEAVING) printf("%s left\n", (const char*)client);
    fflush(stdout);
    return event == RTSP_EVENT_PLAY ? arg : NULL;
}

static void on_signal(int sig) {
    (void)sig;
    atomic_store(&stop, 1);
}

int main(int argc, char** argv) {
    struct media_source video, audio;
    if (argc < 3) {
        fprintf(stderr, "usage: live_h264_aac VIDEO.h264 AUDIO.aac [PORT [SECONDS]]\n");
        return 2;
    }
    int port = argc > 3 ? atoi(argv[3]) : 8554, seconds = argc > 4 ? atoi(argv[4]) : 0;
    if (media_open_h264(&video, argv[1]) != 0 || media_open_adts(&audio, argv[2]) != 0) return 1;

    int32_t err = 0;
    intptr_t server = RTSPServerStart("127.0.0.1", port, 0, NULL, &err);
    if (server == -1) {
        fprintf(stderr, "RTSPServerStart: %d\n", err);
        return 1;
    }
    /* Unicast, fragmenting, default MTUs, RTCP sender reports every 5 s, live. */
    intptr_t session =
        RTSPSessionCreate(server, "live", NULL, 0, 0, 0, 1, 5000, &err, NULL, on_event, 0);
    /* Track 0: H.264 with its parameter sets; track 1: AAC with its ADTS header. */
    if (session == -1 ||
        RTSPAddStreamToSession(session, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0, video.config_size,
                               video.config, 0) != 0 ||
        RTSPAddStreamToSession(session, CODEC_AAC, CODEC_TYPE_AUDIO, audio.sample_rate,
                               audio.channels, audio.config_size, audio.config, 0) != 0) {
        fprintf(stderr, "session set-up failed (%d)\n", err);
        RTSPServerShutdown(server);
        return 1;
    }
    printf("rtsp://127.0.0.1:%d/live\n", port);
    fflush(stdout);

    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    struct feed feeds[2] = {{session, &video, {0, 0}}, {session, &audio, {0, 0}}};
    clock_gettime(CLOCK_MONOTONIC, &feeds[0].start);
    feeds[1].start = feeds[0].start;
    pthread_t threads[2];
    pthread_create(&threads[0], NULL, feed_video, &feeds[0]);
    pthread_create(&threads[1], NULL, feed_audio, &feeds[1]);
    for (int elapsed = 0; !atomic_load(&stop) && (seconds == 0 || elapsed < seconds * 10);
         ++elapsed) {
        struct timespec tenth = {0, 100000000L};
        nanosleep(&tenth, NULL);
    }
    atomic_store(&stop, 1);
    pthread_join(threads[0], NULL);
    pthread_join(threads[1], NULL);

    /* Sending has stopped, so the session can go; then the server. */
    int32_t destroyed = RTSPSessionDestroy(session), shut = RTSPServerShutdown(server);
    media_close(&video);
    media_close(&audio);
    return destroyed == 0 && shut == 0 ? 0 : 1;
}
