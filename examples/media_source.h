/* The stand-in for an encoder: reads an H.264 Annex B stream or an AAC
 * stream in ADTS framing from a file or a pipe, as an encoder writes them,
 * and hands out one unit at a time in the form rtspserver's send functions
 * take:
 *   - H.264: one NAL unit behind a 4-byte start code, with frame_end set on
 *     the last NAL unit of each access unit (picture);
 *   - AAC: one raw access unit, without its ADTS header.
 * It also gives the codec configuration that RTSPAddStreamToSession needs
 * (the parameter sets; the first ADTS header). Not thread-safe: one thread
 * per source. */
#ifndef MEDIA_SOURCE_H
#define MEDIA_SOURCE_H

#include <stddef.h>
#include <stdint.h>

struct media_unit {
    const uint8_t* data; /* valid until the next media_next() */
    int32_t length;
    int frame_end; /* H.264: last NAL unit of its access unit */
};

struct media_source {
    int fd;
    int h264; /* 1: H.264 Annex B, 0: AAC ADTS */
    int eof;
    uint8_t* buf; /* bytes read and not handed out yet: buf[pos..end) */
    size_t pos, end, capacity;
    uint8_t* unit; /* the unit handed out last */
    size_t unit_capacity;
    int au_has_slice;    /* H.264: the access unit being read holds a slice */
    uint8_t config[512]; /* H.264: SPS and PPS (Annex B); AAC: the first ADTS header */
    int32_t config_size;
    int sample_rate; /* AAC */
    int channels;    /* AAC */
};

/* 0, or -1 with a message on standard error. An H.264 source reads ahead to
 * its first SPS and PPS, an AAC source to its first ADTS header. */
int media_open_h264(struct media_source* s, const char* path);
int media_open_adts(struct media_source* s, const char* path);
/* 1 with the next unit; 0 at the end of the input (or on a read error). */
int media_next(struct media_source* s, struct media_unit* u);
void media_close(struct media_source* s);

#endif
