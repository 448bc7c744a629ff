/* Splits an encoder's H.264 Annex B or AAC ADTS output into the units the
 * send functions take (see media_source.h). Reads as it goes, so a pipe
 * from a running encoder works as well as a file. */
#define _POSIX_C_SOURCE 200809L
#include "media_source.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { NAL_SEI = 6, NAL_SPS = 7, NAL_PPS = 8, NAL_AUD = 9 };

/* Makes `want` unread bytes available unless the input ends first; returns
 * how many are. Offsets into the unread bytes stay valid across calls. */
static size_t fill(struct media_source* s, size_t want) {
    while (s->end - s->pos < want && !s->eof) {
        if (s->pos > 0) {
            memmove(s->buf, s->buf + s->pos, s->end - s->pos);
            s->end -= s->pos;
            s->pos = 0;
        }
        if (s->end == s->capacity) {
            size_t capacity = s->capacity != 0 ? 2 * s->capacity : 1 << 16;
            uint8_t* grown = realloc(s->buf, capacity);
            if (grown == NULL) break;
            s->buf = grown;
            s->capacity = capacity;
        }
        ssize_t n = read(s->fd, s->buf + s->end, s->capacity - s->end);
        if (n <= 0) {
            s->eof = 1;
        } else {
            s->end += (size_t)n;
        }
    }
    return s->end - s->pos;
}

static const uint8_t* at(const struct media_source* s, size_t offset) {
    return s->buf + s->pos + offset;
}

/* Offset of the next 00 00 01 at or after `from`; the number of unread
 * bytes when the input ends first. */
static size_t find_start_code(struct media_source* s, size_t from) {
    for (size_t i = from;; ++i) {
        size_t available = fill(s, i + 3);
        if (available < i + 3) return available;
        const uint8_t* p = at(s, i);
        if (p[0] == 0 && p[1] == 0 && p[2] == 1) return i;
    }
}

/* The NAL unit whose start code is at `code`: its bytes [*begin, *stop)
 * (trailing zeros, such as a following 4-byte start code's first byte,
 * left out) and the offset of the next start code. 0 when there is none. */
static int locate_nal(struct media_source* s, size_t code, size_t* begin, size_t* stop,
                      size_t* next) {
    if (code + 3 >= fill(s, code + 4)) return 0;
    *begin = code + 3;
    *next = find_start_code(s, *begin);
    *stop = *next;
    while (*stop > *begin && *at(s, *stop - 1) == 0) --*stop;
    return *stop > *begin;
}

/* Copies a unit into the source's own buffer behind an optional 4-byte
 * start code. */
static const uint8_t* keep(struct media_source* s, int start_code, const uint8_t* data,
                           size_t length) {
    size_t need = length + 4;
    if (need > s->unit_capacity) {
        uint8_t* grown = realloc(s->unit, need);
        if (grown == NULL) return NULL;
        s->unit = grown;
        s->unit_capacity = need;
    }
    static const uint8_t code[4] = {0, 0, 0, 1};
    size_t offset = 0;
    if (start_code) {
        memcpy(s->unit, code, 4);
        offset = 4;
    }
    memcpy(s->unit + offset, data, length);
    return s->unit;
}

static int is_slice(int type) {
    return type >= 1 && type <= 5;
}

/* Whether the NAL unit whose header byte is `header` (followed by `first`)
 * opens a new access unit after one that already holds a slice (ITU-T H.264
 * section 7.4.1.2.3): a delimiter, SEI or parameter set, or a slice whose
 * first_mb_in_slice is 0 (its first bit is 1). */
static int opens_access_unit(uint8_t header, uint8_t first) {
    int type = header & 0x1F;
    if (type == NAL_AUD || type == NAL_SEI || type == NAL_SPS || type == NAL_PPS) return 1;
    if (type >= 14 && type <= 18) return 1;
    return is_slice(type) && (first & 0x80) != 0;
}

static int next_h264(struct media_source* s, struct media_unit* u) {
    size_t begin, stop, next;
    if (!locate_nal(s, find_start_code(s, 0), &begin, &stop, &next)) return 0;
    int type = *at(s, begin) & 0x1F;
    int frame_end = 1;
    int has_slice = s->au_has_slice || is_slice(type);
    if (fill(s, next + 5) >= next + 5) {
        frame_end = has_slice && opens_access_unit(*at(s, next + 3), *at(s, next + 4));
    }
    s->au_has_slice = frame_end ? 0 : has_slice;
    u->data = keep(s, 1, at(s, begin), stop - begin);
    u->length = (int32_t)(stop - begin + 4);
    u->frame_end = frame_end;
    s->pos += next;
    return u->data != NULL;
}

static const int kAdtsRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};

/* The ADTS header at the read position (resynchronising on garbage): its
 * size and the whole frame's, or 0 at the end. */
static int find_adts(struct media_source* s, size_t* header, size_t* frame) {
    for (;;) {
        if (fill(s, 7) < 7) return 0;
        const uint8_t* h = at(s, 0);
        *header = (h[1] & 1) ? 7 : 9; /* protection_absent: no CRC */
        *frame = ((size_t)(h[3] & 3) << 11) | ((size_t)h[4] << 3) | (h[5] >> 5);
        if (h[0] == 0xFF && (h[1] & 0xF6) == 0xF0 && *frame > *header) return 1;
        s->pos++;
    }
}

static int next_adts(struct media_source* s, struct media_unit* u) {
    size_t header, frame;
    if (!find_adts(s, &header, &frame) || fill(s, frame) < frame) return 0;
    u->data = keep(s, 0, at(s, header), frame - header);
    u->length = (int32_t)(frame - header);
    u->frame_end = 1;
    s->pos += frame;
    return u->data != NULL;
}

static int open_input(struct media_source* s, const char* path, int h264) {
    memset(s, 0, sizeof *s);
    s->h264 = h264;
    s->fd = strcmp(path, "-") == 0 ? 0 : open(path, O_RDONLY);
    if (s->fd < 0) {
        perror(path);
        return -1;
    }
    return 0;
}

int media_open_h264(struct media_source* s, const char* path) {
    if (open_input(s, path, 1) != 0) return -1;
    /* The parameter sets, each behind a 4-byte start code, from the
     * stream's first SPS and PPS; the units stay unread. */
    int have_sps = 0, have_pps = 0;
    size_t code = find_start_code(s, 0), begin, stop, next;
    while (!(have_sps && have_pps) && locate_nal(s, code, &begin, &stop, &next)) {
        int type = *at(s, begin) & 0x1F;
        size_t size = stop - begin;
        if ((type == NAL_SPS && !have_sps) || (type == NAL_PPS && !have_pps)) {
            if (s->config_size + 4 + size > sizeof s->config) break;
            memcpy(s->config + s->config_size, "\0\0\0\1", 4);
            memcpy(s->config + s->config_size + 4, at(s, begin), size);
            s->config_size += (int32_t)(4 + size);
            have_sps |= type == NAL_SPS;
            have_pps |= type == NAL_PPS;
        }
        code = next;
    }
    if (!have_sps || !have_pps) {
        fprintf(stderr, "%s: no H.264 SPS and PPS found\n", path);
        return -1;
    }
    return 0;
}

int media_open_adts(struct media_source* s, const char* path) {
    size_t header, frame;
    if (open_input(s, path, 0) != 0) return -1;
    if (!find_adts(s, &header, &frame)) {
        fprintf(stderr, "%s: no ADTS header found\n", path);
        return -1;
    }
    const uint8_t* h = at(s, 0);
    int rate = (h[2] >> 2) & 0x0F;
    s->sample_rate = rate < 13 ? kAdtsRates[rate] : 0;
    s->channels = ((h[2] & 1) << 2) | (h[3] >> 6);
    memcpy(s->config, h, 7);
    s->config_size = 7;
    if (s->sample_rate == 0 || s->channels == 0) {
        fprintf(stderr, "%s: unsupported ADTS header\n", path);
        return -1;
    }
    return 0;
}

int media_next(struct media_source* s, struct media_unit* u) {
    return s->h264 ? next_h264(s, u) : next_adts(s, u);
}

void media_close(struct media_source* s) {
    if (s->fd > 0) close(s->fd);
    free(s->buf);
    free(s->unit);
    memset(s, 0, sizeof *s);
}
