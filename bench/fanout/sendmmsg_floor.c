/* rtp-sendmmsg-floor: the least a sender can do to deliver an H.264 stream
 * to N UDP viewers. Plain C: the file is cut into RTP packets once per
 * frame (single NAL unit packets and FU-A, RFC 6184, --mtu bytes per packet
 * including the RTP header), then each viewer gets all packets of the frame
 * in one sendmmsg with its own sequence numbers and SSRC. Frames are paced
 * at --fps; the file loops.
 *
 * With --gso, each run of equal-size packets (an FU-A train; the last one
 * may be shorter) goes as one message with a UDP_SEGMENT control message:
 * the kernel cuts it into ordinary datagrams, one per RTP packet, so
 * receivers see exactly what they see without it. At most 64 segments and
 * 64 KiB per message; a viewer's messages of one frame go in one sendmmsg.
 *
 *   rtp-sendmmsg-floor --h264 FILE --ports P1,P2,... [--fps 25] [--seconds 12]
 *                      [--mtu 1400] [--gso]
 * On exit it prints to stderr how many packets it could not send.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define MAX_PACKETS 4096
#define MAX_VIEWERS 1000
#define GSO_MAX_SEGMENTS 64
#define GSO_MAX_BYTES 65000 /* IP and UDP headers must fit too */
#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif

struct nal {
    const uint8_t* p;
    size_t n;
    int frame_end;
};

static struct mmsghdr msgs[MAX_PACKETS];
static struct iovec iov[2 * MAX_PACKETS];
static uint8_t heads[MAX_PACKETS][14];
static size_t sizes[MAX_PACKETS]; /* whole RTP packet */
static struct mmsghdr gso_msgs[MAX_PACKETS];
static union {
    char buf[CMSG_SPACE(sizeof(uint16_t))];
    struct cmsghdr align;
} gso_ctrl[MAX_PACKETS];

static volatile sig_atomic_t stop;
static void on_term(int sig) {
    (void)sig;
    stop = 1;
}

/* Groups packets [0, np) into GSO messages; returns how many. */
static int build_gso(int np) {
    int nm = 0;
    for (int k = 0; k < np;) {
        size_t seg = sizes[k], total = sizes[k];
        int count = 1;
        while (k + count < np && count < GSO_MAX_SEGMENTS &&
               total + sizes[k + count] <= GSO_MAX_BYTES && sizes[k + count] <= seg) {
            int shorter = sizes[k + count] < seg;
            total += sizes[k + count];
            count++;
            if (shorter) break; /* only the last segment may be shorter */
        }
        struct mmsghdr* m = &gso_msgs[nm++];
        memset(m, 0, sizeof(*m));
        m->msg_hdr.msg_iov = &iov[2 * k];
        m->msg_hdr.msg_iovlen = (size_t)(2 * count);
        if (count > 1) {
            m->msg_hdr.msg_control = gso_ctrl[nm - 1].buf;
            m->msg_hdr.msg_controllen = sizeof(gso_ctrl[nm - 1].buf);
            struct cmsghdr* c = CMSG_FIRSTHDR(&m->msg_hdr);
            c->cmsg_level = SOL_UDP;
            c->cmsg_type = UDP_SEGMENT;
            c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
            uint16_t gso = (uint16_t)seg;
            memcpy(CMSG_DATA(c), &gso, sizeof(gso));
        }
        k += count;
    }
    return nm;
}

static size_t next_start(const uint8_t* p, size_t size, size_t from, size_t* code) {
    for (size_t i = from; i + 3 <= size; i++)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            *code = 3;
            return i;
        }
    *code = 0;
    return size;
}

int main(int argc, char** argv) {
    const char *file = NULL, *ports = NULL;
    double fps = 25, seconds = 12;
    int mtu = 1400, gso = 0;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--gso")) {
            gso = 1;
            continue;
        }
        if (i + 1 >= argc) break;
        if (!strcmp(argv[i], "--mtu"))
            mtu = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--h264"))
            file = argv[i + 1];
        else if (!strcmp(argv[i], "--ports"))
            ports = argv[i + 1];
        else if (!strcmp(argv[i], "--fps"))
            fps = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--seconds"))
            seconds = atof(argv[i + 1]);
        i++;
    }
    if (!file || !ports || fps <= 0 || seconds <= 0 || seconds > 600 || mtu < 100 || mtu > 1500) {
        fprintf(stderr,
                "usage: rtp-sendmmsg-floor --h264 FILE --ports P1,P2,... [--fps 25] [--seconds 12] "
                "[--mtu 1400 (100..1500)] [--gso]\n");
        return 2;
    }
    int fd = open(file, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(file);
        return 1;
    }
    size_t size = (size_t)st.st_size;
    const uint8_t* map = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        perror("mmap");
        return 1;
    }

    /* NAL units and where access units end (a slice with first_mb 0 after a
     * slice, or an AUD/SPS/PPS/SEI after a slice, starts a new one). */
    size_t cap = 1024, count = 0, code;
    struct nal* nals = malloc(cap * sizeof(*nals));
    size_t at = next_start(map, size, 0, &code);
    int saw_vcl = 0;
    while (at < size) {
        size_t s = at + code, c2;
        size_t nx = next_start(map, size, s, &c2);
        size_t e = nx;
        while (e > s && map[e - 1] == 0) e--;
        if (e > s) {
            int type = map[s] & 0x1F, vcl = type >= 1 && type <= 5;
            int newpic = vcl && e > s + 1 && (map[s + 1] & 0x80);
            if (saw_vcl && ((type >= 6 && type <= 9) || newpic)) {
                nals[count - 1].frame_end = 1;
                saw_vcl = 0;
            }
            if (vcl) saw_vcl = 1;
            if (count == cap) nals = realloc(nals, (cap *= 2) * sizeof(*nals));
            nals[count++] = (struct nal){map + s, e - s, 0};
        }
        at = nx;
        code = c2;
    }
    if (!count) {
        fprintf(stderr, "no NAL units\n");
        return 1;
    }
    nals[count - 1].frame_end = 1;

    int socks[MAX_VIEWERS], nviewers = 0;
    uint16_t seq[MAX_VIEWERS];
    uint32_t ssrc[MAX_VIEWERS];
    char* list = strdup(ports);
    for (char* tok = strtok(list, ","); tok && nviewers < MAX_VIEWERS; tok = strtok(NULL, ",")) {
        struct sockaddr_in a = {.sin_family = AF_INET, .sin_port = htons((uint16_t)atoi(tok))};
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        connect(s, (struct sockaddr*)&a, sizeof(a));
        socks[nviewers] = s;
        seq[nviewers] = 0;
        ssrc[nviewers] = 0x5EED0000u + (uint32_t)nviewers;
        nviewers++;
    }

    unsigned long long unsent = 0;
    signal(SIGTERM, on_term); /* finish the frame, then report */
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    size_t i = 0;
    for (long frame = 0; !stop; frame++) {
        double due = frame / fps;
        struct timespec when = start;
        when.tv_sec += (time_t)due;
        when.tv_nsec += (long)((due - (double)(time_t)due) * 1e9);
        if (when.tv_nsec >= 1000000000) {
            when.tv_sec++;
            when.tv_nsec -= 1000000000;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, NULL);
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((double)(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 > seconds)
            break;

        uint32_t ts = (uint32_t)(frame * 90000 / fps);
        int np = 0, end = 0;
        while (!end && np < MAX_PACKETS - 64) {
            const struct nal* n = &nals[i];
            end = n->frame_end;
            if (n->n <= (size_t)mtu - 12) {
                uint8_t* h = heads[np];
                h[0] = 0x80;
                h[1] = (uint8_t)((end ? 0x80 : 0) | 96);
                h[4] = ts >> 24;
                h[5] = ts >> 16;
                h[6] = ts >> 8;
                h[7] = ts;
                iov[2 * np] = (struct iovec){h, 12};
                iov[2 * np + 1] = (struct iovec){(void*)n->p, n->n};
                sizes[np] = 12 + n->n;
                np++;
            } else {
                size_t off = 1;
                while (off < n->n && np < MAX_PACKETS - 1) {
                    size_t take = n->n - off < (size_t)mtu - 14 ? n->n - off : (size_t)mtu - 14;
                    int first = off == 1, last = off + take == n->n;
                    uint8_t* h = heads[np];
                    h[0] = 0x80;
                    h[1] = (uint8_t)((last && end ? 0x80 : 0) | 96);
                    h[4] = ts >> 24;
                    h[5] = ts >> 16;
                    h[6] = ts >> 8;
                    h[7] = ts;
                    h[12] = (n->p[0] & 0x60) | 28;
                    h[13] = (uint8_t)((first ? 0x80 : 0) | (last ? 0x40 : 0) | (n->p[0] & 0x1F));
                    iov[2 * np] = (struct iovec){h, 14};
                    iov[2 * np + 1] = (struct iovec){(void*)(n->p + off), take};
                    sizes[np] = 14 + take;
                    np++;
                    off += take;
                }
            }
            i = (i + 1) % count;
        }
        for (int k = 0; k < np; k++) {
            memset(&msgs[k], 0, sizeof(msgs[k]));
            msgs[k].msg_hdr.msg_iov = &iov[2 * k];
            msgs[k].msg_hdr.msg_iovlen = 2;
        }
        struct mmsghdr* out = msgs;
        int nm = np;
        if (gso) {
            out = gso_msgs;
            nm = build_gso(np);
        }
        for (int v = 0; v < nviewers; v++) {
            for (int k = 0; k < np; k++) {
                uint8_t* h = heads[k];
                uint16_t sq = ++seq[v];
                h[2] = sq >> 8;
                h[3] = (uint8_t)sq;
                h[8] = ssrc[v] >> 24;
                h[9] = ssrc[v] >> 16;
                h[10] = ssrc[v] >> 8;
                h[11] = (uint8_t)ssrc[v];
            }
            int sent = 0;
            while (sent < nm) {
                int r = sendmmsg(socks[v], out + sent, (unsigned)(nm - sent),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
                if (r <= 0) {
                    if (gso && sent == 0 &&
                        (errno == EINVAL || errno == EIO || errno == ENOPROTOOPT)) {
                        fprintf(stderr, "rtp-sendmmsg-floor: the kernel refuses UDP_SEGMENT: %s\n",
                                strerror(errno));
                        return 1;
                    }
                    break;
                }
                sent += r;
            }
            for (int k = sent; k < nm; k++) unsent += gso ? out[k].msg_hdr.msg_iovlen / 2 : 1;
        }
    }
    fprintf(stderr, "rtp-sendmmsg-floor: %llu packets not sent\n", unsent);
    return 0;
}
