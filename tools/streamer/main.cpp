// rtsp-file-streamer: an encoding application made of files. It publishes
// media files through rtspserver in real time, one stream per file, and
// loops them, so that RTSP clients can play the session.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "access.h"
#include "media_readers.h"
#include "rtspserver.h"

namespace {

// Everything that ends the run meets here: OnSignal and main's duration check set it; SleepUntil,
// PlayTrack and main's loop read it. It is never cleared.
std::atomic<bool> gStop{false};
// Raised by OnHangUp and taken by main's loop with exchange(false), so several hang-ups between
// two passes cause one reload.
std::atomic<bool> gReloadTls{false};

// Only stores a flag, since little else is allowed inside a signal handler. The threads poll it,
// and main does the orderly shutdown.
void OnSignal(int) {
    gStop = true;
}

void OnHangUp(int) {
    gReloadTls = true;
}

// Selects the reader in LoadTrack, the codec row in AddStream and the send call in SendUnit. A new
// value needs an entry in all three.
enum class Kind { H264, H265, Mpeg4, Mjpeg, Mp2t, Aac, Pcma, Pcmu, G726, L16 };

// Filled in two steps: ParseOptions sets kind and path, LoadTrack the rest. There is no
// destructor, so the descriptor and mapping last until the process ends, as the units point into
// them. Don't copy a loaded Track: units kept in the media's scratch buffer would still point into
// the source's buffer.
struct Track {
    Kind kind;
    std::string path;
    int fd = -1;
    const uint8_t* map = nullptr;
    size_t size = 0;
    streamer::MediaTrack media;
    // Goes to RTSPAddStreamToSession only. Unit times stay in 90 kHz ticks whatever this says, for
    // audio too.
    int clockRate = 0;
    int channels = 0;
};

// The defaults are repeated as text in Usage, so change both together. The object lives in main
// for the whole run, and the player threads and the TLS calls borrow pointers into it.
struct Options {
    std::string address = "0.0.0.0";
    int port = 8554;
    int httpPort = 0;
    std::string session = "live";
    // Empty means no multicast: the session then gets a null group and each stream port 0.
    std::string multicast;
    int multicastPort = 5004;
    int singleMode = 0;
    // 0 goes to the library as it is; LoadTrack then reckons with 1450 bytes when it sizes L16
    // blocks.
    int udpMtu = 0;
    int tcpMtu = 0;
    int rtcp = 0;
    int rtcpInterval = 5000;
    bool loop = true;
    // Seconds; 0 sets no limit, so only a signal ends the run.
    double duration = 0;
    int maxConnections = 0;  // 0: the library's default
    // The readers divide by it to get frame times, which is why ParseOptions refuses zero and
    // less.
    double fps = 25;
    bool zeroCopy = false;
    int g726Rate = 32000;
    int l16Rate = 48000;
    int l16Channels = 2;
    std::string tlsCert;
    std::string tlsKey;
    int tlsPort = 322;
    int tlsHttpPort = 0;
    bool tlsClearUdp = false;
    bool tlsNoKernel = false;
    // Kept in command-line order, which also decides the multicast port of each stream.
    std::vector<Track> tracks;
    std::string users;  // users file: access control on
    std::string realm = "rtspserver";
    unsigned authSchemes = 0;  // RTSP_AUTH_* bits; 0: all (Basic only over TLS)
    // Tells "option not given" apart from the value 0 in authSchemes, so that ParseOptions can
    // insist on --users.
    bool authSchemesGiven = false;
};

void Usage(FILE* to = stderr) {
    fprintf(to,
            "usage: rtsp-file-streamer [options] MEDIA...\n"
            "media (each adds one stream):\n"
            "  --h264 FILE   H.264 Annex B      --h265 FILE   H.265 Annex B\n"
            "  --mpeg4 FILE  MPEG-4 visual ES   --mjpeg FILE  Motion JPEG\n"
            "  --ts FILE     MPEG-2 transport stream\n"
            "  --aac FILE    AAC ADTS           --pcma FILE   G.711 A-law, 8 kHz\n"
            "  --pcmu FILE   G.711 mu-law       --g726 FILE   G.726 code words\n"
            "  --l16 FILE    16-bit big-endian PCM\n"
            "options:\n"
            "  --address IP        RTSP listen address (0.0.0.0): IPv4, or an IPv6\n"
            "                      literal (::, ::1) for IPv6, or \"\" for both\n"
            "  --port N            RTSP port (8554)\n"
            "  --http-port N       RTSP-over-HTTP port (0: none)\n"
            "  --session NAME      session name, the URL path (live)\n"
            "  --multicast IP      deliver to this group (IPv4, or IPv6 such as ff15::efc0:1)\n"
            "  --multicast-port N  RTP port of the first stream in the group (5004), +2 each\n"
            "  --single            single mode: never fragment a frame\n"
            "  --udp-mtu N  --tcp-mtu N\n"
            "  --rtcp  --rtcp-interval MS (5000)\n"
            "  --fps N             video frame rate (25)\n"
            "  --g726-rate BITS    16000, 24000, 32000 or 40000 (32000)\n"
            "  --l16-rate HZ (48000)  --l16-channels N (2)\n"
            "  --tls-cert FILE  --tls-key FILE\n"
            "                      PEM certificate and key: also serve rtsps:// (SIGHUP\n"
            "                      reads both files again)\n"
            "  --tls-port N        RTSP-over-TLS port (322)\n"
            "  --tls-http-port N   RTSP-over-HTTP port over TLS (0: none)\n"
            "  --tls-clear-udp     let TLS viewers take their media over plain UDP\n"
            "  --tls-no-kernel     never hand encryption to the kernel (kTLS)\n"
            "  --zero-copy         library reads payloads from the files\n"
            "  --no-loop           play the files once\n"
            "  --duration S        stop after S seconds\n"
            "  --max-connections N most RTSP connections at a time, HTTP tunnels included\n"
            "                      (library default 1024)\n"
            "  --users FILE        only the users of FILE may watch (Digest login, and\n"
            "                      Basic over TLS)\n"
            "  --realm NAME        the realm of their lines (rtspserver)\n"
            "  --auth-schemes LIST the schemes offered, a comma list of digest-sha256,\n"
            "                      digest-md5 and basic (all three; Basic only over TLS)\n"
            "or: rtsp-file-streamer passwd [--realm NAME] USER >> FILE\n");
}

// Fills `o` and checks combinations once all options are read, so their order on the command line
// doesn't matter. On false, main prints the usage and exits with 2; `o` may then be half filled.
bool ParseOptions(int argc, char** argv, Options& o) {
    // Numbering from 1000 keeps the values clear of character codes such as the '?' that
    // getopt_long returns for an unknown option or a missing argument.
    enum {
        kH264 = 1000,
        kH265,
        kMpeg4,
        kMjpeg,
        kTs,
        kAac,
        kPcma,
        kPcmu,
        kG726,
        kL16,
        kAddress,
        kPort,
        kHttp,
        kSession,
        kMcast,
        kMcastPort,
        kSingle,
        kUdpMtu,
        kTcpMtu,
        kRtcp,
        kRtcpInt,
        kFps,
        kG726Rate,
        kL16Rate,
        kL16Ch,
        kZero,
        kNoLoop,
        kDuration,
        kMaxConnections,
        kTlsCert,
        kTlsKey,
        kTlsPort,
        kTlsHttpPort,
        kTlsClearUdp,
        kTlsNoKernel,
        kUsers,
        kRealm,
        kAuthSchemes,
        kHelp
    };
    // The second column is 1 where an argument is required. With a null third column getopt_long
    // returns the fourth, which the switch below tests. The row of zeros ends the table.
    static const option longOpts[] = {{"h264", 1, nullptr, kH264},
                                      {"h265", 1, nullptr, kH265},
                                      {"mpeg4", 1, nullptr, kMpeg4},
                                      {"mjpeg", 1, nullptr, kMjpeg},
                                      {"ts", 1, nullptr, kTs},
                                      {"aac", 1, nullptr, kAac},
                                      {"pcma", 1, nullptr, kPcma},
                                      {"pcmu", 1, nullptr, kPcmu},
                                      {"g726", 1, nullptr, kG726},
                                      {"l16", 1, nullptr, kL16},
                                      {"address", 1, nullptr, kAddress},
                                      {"port", 1, nullptr, kPort},
                                      {"http-port", 1, nullptr, kHttp},
                                      {"session", 1, nullptr, kSession},
                                      {"multicast", 1, nullptr, kMcast},
                                      {"multicast-port", 1, nullptr, kMcastPort},
                                      {"single", 0, nullptr, kSingle},
                                      {"udp-mtu", 1, nullptr, kUdpMtu},
                                      {"tcp-mtu", 1, nullptr, kTcpMtu},
                                      {"rtcp", 0, nullptr, kRtcp},
                                      {"rtcp-interval", 1, nullptr, kRtcpInt},
                                      {"fps", 1, nullptr, kFps},
                                      {"g726-rate", 1, nullptr, kG726Rate},
                                      {"l16-rate", 1, nullptr, kL16Rate},
                                      {"l16-channels", 1, nullptr, kL16Ch},
                                      {"zero-copy", 0, nullptr, kZero},
                                      {"no-loop", 0, nullptr, kNoLoop},
                                      {"duration", 1, nullptr, kDuration},
                                      {"max-connections", 1, nullptr, kMaxConnections},
                                      {"tls-cert", 1, nullptr, kTlsCert},
                                      {"tls-key", 1, nullptr, kTlsKey},
                                      {"tls-port", 1, nullptr, kTlsPort},
                                      {"tls-http-port", 1, nullptr, kTlsHttpPort},
                                      {"tls-clear-udp", 0, nullptr, kTlsClearUdp},
                                      {"tls-no-kernel", 0, nullptr, kTlsNoKernel},
                                      {"users", 1, nullptr, kUsers},
                                      {"realm", 1, nullptr, kRealm},
                                      {"auth-schemes", 1, nullptr, kAuthSchemes},
                                      {"help", 0, nullptr, kHelp},
                                      {nullptr, 0, nullptr, 0}};
    int c;
    // The empty short-option string makes any single-letter option come back as '?', which ends in
    // the default case.
    while ((c = getopt_long(argc, argv, "", longOpts, nullptr)) != -1) {
        // Appends a track on each call, so giving the same media option twice yields two streams.
        auto media = [&](Kind k) {
            Track t;
            t.kind = k;
            t.path = optarg;
            o.tracks.push_back(std::move(t));
        };
        switch (c) {
            case kH264:
                media(Kind::H264);
                break;
            case kH265:
                media(Kind::H265);
                break;
            case kMpeg4:
                media(Kind::Mpeg4);
                break;
            case kMjpeg:
                media(Kind::Mjpeg);
                break;
            case kTs:
                media(Kind::Mp2t);
                break;
            case kAac:
                media(Kind::Aac);
                break;
            case kPcma:
                media(Kind::Pcma);
                break;
            case kPcmu:
                media(Kind::Pcmu);
                break;
            case kG726:
                media(Kind::G726);
                break;
            case kL16:
                media(Kind::L16);
                break;
            case kAddress:
                o.address = optarg;
                break;
            case kPort:
                o.port = atoi(optarg);
                break;
            case kHttp:
                o.httpPort = atoi(optarg);
                break;
            case kSession:
                o.session = optarg;
                break;
            case kMcast:
                o.multicast = optarg;
                break;
            case kMcastPort:
                o.multicastPort = atoi(optarg);
                break;
            case kSingle:
                o.singleMode = 1;
                break;
            case kUdpMtu:
                o.udpMtu = atoi(optarg);
                break;
            case kTcpMtu:
                o.tcpMtu = atoi(optarg);
                break;
            case kRtcp:
                o.rtcp = 1;
                break;
            case kRtcpInt:
                o.rtcpInterval = atoi(optarg);
                break;
            case kFps:
                o.fps = atof(optarg);
                break;
            case kG726Rate:
                o.g726Rate = atoi(optarg);
                break;
            case kL16Rate:
                o.l16Rate = atoi(optarg);
                break;
            case kL16Ch:
                o.l16Channels = atoi(optarg);
                break;
            case kZero:
                o.zeroCopy = true;
                break;
            case kNoLoop:
                o.loop = false;
                break;
            case kDuration:
                o.duration = atof(optarg);
                break;
            case kMaxConnections:
                o.maxConnections = atoi(optarg);
                // atoi gives 0 for text that is no number, so that is refused here too, and 0
                // keeps its meaning of "not given".
                if (o.maxConnections <= 0) return false;
                break;
            case kTlsCert:
                o.tlsCert = optarg;
                break;
            case kTlsKey:
                o.tlsKey = optarg;
                break;
            case kTlsPort:
                o.tlsPort = atoi(optarg);
                break;
            case kTlsHttpPort:
                o.tlsHttpPort = atoi(optarg);
                break;
            case kTlsClearUdp:
                o.tlsClearUdp = true;
                break;
            case kTlsNoKernel:
                o.tlsNoKernel = true;
                break;
            case kUsers:
                o.users = optarg;
                break;
            case kRealm:
                o.realm = optarg;
                break;
            case kAuthSchemes:
                if (!streamer::ParseAuthSchemes(optarg, o.authSchemes)) return false;
                o.authSchemesGiven = true;
                break;
            // Takes unknown options, and also kHelp when --help was abbreviated: getopt_long
            // accepts "--hel", while main looks for the full word only.
            default:
                return false;
        }
    }
    // getopt_long moves words that belong to no option to the end, so optind short of argc means a
    // stray word, such as a file name without its media option.
    if (optind != argc || o.tracks.empty() || o.fps <= 0) return false;
    // A certificate goes with its key.
    if (o.tlsCert.empty() != o.tlsKey.empty()) return false;
    // The schemes reach the server only through ProtectServer, which main calls only when a users
    // file is given.
    if (o.authSchemesGiven && o.users.empty()) {
        fprintf(stderr, "rtsp-file-streamer: --auth-schemes needs --users\n");
        return false;
    }
    // Basic is offered over TLS only: alone, without TLS, nobody could log in.
    if (o.authSchemes == RTSP_AUTH_BASIC && o.tlsCert.empty()) {
        fprintf(stderr,
                "rtsp-file-streamer: --auth-schemes basic needs --tls-cert (Basic is "
                "offered over TLS only)\n");
        return false;
    }
    return true;
}

// Maps the whole file and lets the reader for its kind cut it into timed units that point into the
// mapping. On false main ends the process, so the descriptor and mapping are left to the system.
bool LoadTrack(Track& t, const Options& o) {
    t.fd = open(t.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // An empty file is turned away here because mmap rejects a length of 0.
    if (t.fd < 0 || fstat(t.fd, &st) != 0 || st.st_size == 0) {
        fprintf(stderr, "rtsp-file-streamer: cannot read %s\n", t.path.c_str());
        return false;
    }
    t.size = size_t(st.st_size);
    // Mapped from offset 0, so a unit's distance from t.map is also its offset in the file;
    // SendUnit hands over t.map as the base beside the descriptor.
    void* m = mmap(nullptr, t.size, PROT_READ, MAP_SHARED, t.fd, 0);
    if (m == MAP_FAILED) {
        fprintf(stderr, "rtsp-file-streamer: cannot map %s\n", t.path.c_str());
        return false;
    }
    t.map = static_cast<const uint8_t*>(m);
    std::string error;
    bool ok = false;
    switch (t.kind) {
        case Kind::H264:
            ok = streamer::ReadH264(t.map, t.size, o.fps, t.media, error);
            t.clockRate = 90000;
            break;
        case Kind::H265:
            ok = streamer::ReadH265(t.map, t.size, o.fps, t.media, error);
            t.clockRate = 90000;
            break;
        case Kind::Mpeg4:
            ok = streamer::ReadMpeg4(t.map, t.size, o.fps, t.media, error);
            t.clockRate = 90000;
            break;
        case Kind::Mjpeg:
            ok = streamer::ReadMjpeg(t.map, t.size, o.fps, t.media, error);
            t.clockRate = 90000;
            break;
        case Kind::Mp2t:
            ok = streamer::ReadMp2t(t.map, t.size, t.media, error);
            t.clockRate = 90000;
            break;
        case Kind::Aac:
            ok = streamer::ReadAdts(t.map, t.size, t.media, error);
            // Must follow ReadAdts, which takes the rate and channels from the first ADTS header.
            t.clockRate = t.media.sampleRate;
            t.channels = t.media.channels;
            break;
        case Kind::Pcma:
        case Kind::Pcmu:
            // One byte per sample at 8000 Hz: 160 bytes last 20 ms, which is 1800 ticks of 90 kHz.
            ok = streamer::ReadRawAudio(t.map, t.size, 160, 1800, t.media, error);
            t.clockRate = 8000;
            t.channels = 1;
            break;
        case Kind::G726:
            // Bits per second / 8 / 50 gives the bytes of 20 ms: 32000 makes blocks of 80 bytes.
            ok = streamer::ReadRawAudio(t.map, t.size, o.g726Rate / 8 / 50, 1800, t.media, error);
            t.clockRate = o.g726Rate;
            t.channels = 1;
            break;
        case Kind::L16: {
            // Payload bytes left in a packet after the 12-byte RTP header, for the smaller of the
            // two MTUs. With no UDP MTU and a TCP MTU of 1000, 1438 drops to 988.
            int room = (o.udpMtu > 0 ? o.udpMtu : 1450) - 12;
            if (o.tcpMtu > 0 && o.tcpMtu - 12 < room) room = o.tcpMtu - 12;
            // Picks at most 20 ms of audio that fits the room and lasts a whole number of 90 kHz
            // ticks. 48000 Hz stereo in 1438 bytes: 20 ms is 960 frames, 359 fit, and rounding
            // down to a multiple of 8 leaves 352, which last exactly 660 ticks.
            int frames = streamer::L16BlockFrames(o.l16Rate, o.l16Channels, room);
            // Two bytes per sample and channel, so 352 stereo frames make 1408 bytes. A bad rate
            // or channel count, or too little room, gives a block size of 0 or less, which
            // ReadRawAudio refuses. The divisor falls back to 1 because this argument is computed
            // before that refusal.
            ok = streamer::ReadRawAudio(t.map, t.size, frames * o.l16Channels * 2,
                                        int64_t(frames) * 90000 / (o.l16Rate > 0 ? o.l16Rate : 1),
                                        t.media, error);
            t.clockRate = o.l16Rate;
            t.channels = o.l16Channels;
            break;
        }
    }
    if (!ok) fprintf(stderr, "rtsp-file-streamer: %s: %s\n", t.path.c_str(), error.c_str());
    return ok;
}

// The host of the URL printed for the listen address: a wildcard's
// loopback address, an IPv6 literal in brackets with its zone escaped
// (RFC 3986 section 3.2.2, RFC 6874).
std::string UrlHost(const std::string& address) {
    // A wildcard can be listened on but is no address to connect to, so loopback is printed; it
    // works on this machine only.
    if (address.empty() || address == "0.0.0.0") return "127.0.0.1";
    if (address == "::") return "[::1]";
    // Without a colon it can't be an IPv6 literal and needs no brackets.
    if (address.find(':') == std::string::npos) return address;
    std::string host = "[";
    // "fe80::1%eth0" becomes "[fe80::1%25eth0]", as a bare percent sign would start an escape in a
    // URL.
    for (char c : address) host += c == '%' ? std::string("%25") : std::string(1, c);
    return host + "]";
}

// Returns the library's result, or -1 for a kind missing from the table; main takes anything but 0
// as failure. Needs a loaded track, since the clock rate, channels and format data come from
// LoadTrack.
int AddStream(intptr_t session, const Track& t, uint16_t multicastPort) {
    static const struct {
        Kind kind;
        int codec, type;
    } kCodecs[] = {
        {Kind::H264, CODEC_H264, CODEC_TYPE_VIDEO},  {Kind::H265, CODEC_H265, CODEC_TYPE_VIDEO},
        {Kind::Mpeg4, CODEC_MP4V, CODEC_TYPE_VIDEO}, {Kind::Mjpeg, CODEC_JPEG, CODEC_TYPE_VIDEO},
        {Kind::Mp2t, CODEC_MP2T, CODEC_TYPE_MP2T},   {Kind::Aac, CODEC_AAC, CODEC_TYPE_AUDIO},
        {Kind::Pcma, CODEC_PCMA, CODEC_TYPE_AUDIO},  {Kind::Pcmu, CODEC_PCMU, CODEC_TYPE_AUDIO},
        {Kind::G726, CODEC_G726, CODEC_TYPE_AUDIO},  {Kind::L16, CODEC_L16, CODEC_TYPE_AUDIO}};
    for (auto& c : kCodecs) {
        if (c.kind != t.kind) continue;
        // Parameter sets for H.264 and H.265, the bytes before the first VOP for MPEG-4, the first
        // 7-byte header for AAC. Other kinds have none and pass a null pointer with size 0.
        const auto& fmt = t.media.formatData;
        return RTSPAddStreamToSession(session, c.codec, c.type, t.clockRate, t.channels,
                                      int32_t(fmt.size()), fmt.empty() ? nullptr : fmt.data(),
                                      multicastPort);
    }
    return -1;
}

// Sends one unit with the send call of its kind. `time90k` is the unit's time plus the loops
// already played, so use it and not u.time90k, which starts over with each loop.
int SendUnit(intptr_t session, const Track& t, const streamer::MediaUnit& u, int64_t time90k,
             bool zeroCopy) {
    // 0 stands for "no descriptor". Units rebuilt in the scratch buffer don't exist in the file in
    // that form, so they go out from memory even with --zero-copy.
    int fd = zeroCopy && u.inFile ? t.fd : 0;
    const uint8_t* base = t.map;
    uint64_t ts = uint64_t(time90k);
    switch (t.kind) {
        case Kind::H264:
            // A picture may span several NAL units, so frameEnd says which one closes it.
            return RTPSendH264Data(session, u.data, u.length, nullptr, 0, 0, ts, 0, fd, base, 0,
                                   u.frameEnd);
        case Kind::H265:
            return RTPSendH265Data(session, u.data, u.length, nullptr, 0, 0, ts, 0, fd, base, 0,
                                   u.frameEnd);
        case Kind::Mpeg4: {
            // NTP-format media time; one second in so that it is never 0 ("now").
            uint64_t seconds = uint64_t(time90k / 90000) + 1;
            // Scales the rest of the second to 32 bits. At 135000 ticks, seconds is 2 and the
            // remaining 45000 ticks give 0x80000000, half a second. The shifted remainder stays
            // below 2^49, so it can't overflow.
            uint64_t fraction = (uint64_t(time90k % 90000) << 32) / 90000;
            return RTPSendMPEG4VData(session, u.data, u.length, nullptr, 0, 0,
                                     seconds << 32 | fraction, fd > 0, fd, base);
        }
        case Kind::Mjpeg:
            return RTPSendMJPEGData(session, u.data, u.length, nullptr, 0, 0, ts, 0, fd, base, 0);
        case Kind::Mp2t:
            return RTPSendMP2TData(session, u.data, u.length, nullptr, 0, 0, ts, 0, fd, base, 0);
        case Kind::Aac:
            return RTPSendAACData(session, u.data, u.length, nullptr, 0, 0, ts, 0, fd, base, 0);
        case Kind::Pcma:
            return RTPSendG711AData(session, u.data, u.length, nullptr, 0, 0, ts, 0, fd, base, 0);
        case Kind::Pcmu:
            return RTPSendG711UData(session, u.data, u.length, nullptr, 0, 0, ts, 0, fd, base, 0);
        case Kind::G726:
            return RTPSendG726Data(session, u.data, u.length, nullptr, 0, 0, ts, 0, fd, base, 0);
        case Kind::L16:
            return RTPSendPCMData(session, u.data, u.length, nullptr, 0, 0, ts, 0, fd, base, 0);
    }
    return -1;
}

// Carries whole seconds out of the nanosecond sum: 0.7 s plus 500000000 ns is 1200000000, so one
// second is added and 200000000 stays. `ns` must not be negative, as a negative sum would leave
// tv_nsec negative too.
timespec AddNanos(timespec t, int64_t ns) {
    int64_t total = int64_t(t.tv_nsec) + ns;
    t.tv_sec += time_t(total / 1000000000);
    t.tv_nsec = long(total % 1000000000);
    return t;
}

// Strict: equal times are not earlier, so main's !Earlier(now, end) is already true at the very
// end time.
bool Earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Sleeps until `when` (CLOCK_MONOTONIC) in short steps so that a stop
// request is seen.
bool SleepUntil(const timespec& when) {
    for (;;) {
        // Tested before the clock, so a stop wins even when the time has already come; false tells
        // the player not to send.
        if (gStop) return false;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t left =
            (int64_t(when.tv_sec) - now.tv_sec) * 1000000000 + (when.tv_nsec - now.tv_nsec);
        // A time already past returns at once, so a player that has fallen behind sends without
        // pause until it has caught up.
        if (left <= 0) return true;
        // With 250 ms left the steps are 100, 100 and 50 ms. The last one aims at `when` itself,
        // so cutting up the wait adds no error.
        timespec step = left > 100000000 ? AddNanos(now, 100000000) : when;
        // A signal may end the sleep early. The result can be ignored because the loop measures
        // the time left again.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &step, nullptr);
    }
}

// Body of one player thread. It borrows `t` and `o`, which must stay unchanged and in place until
// main joins it. Each send time is counted from the shared `start`, not from the previous send, so
// delays don't add up and the tracks keep to one timeline.
void PlayTrack(intptr_t session, const Track* t, const Options* o, timespec start) {
    // Ticks of all finished passes, so timestamps keep growing over the loops: with a file of
    // 900000 ticks the third pass starts at 1800000. Each track loops at its own length, so files
    // of unequal length shift against each other from the second pass on.
    int64_t loopOffset = 0;
    do {
        for (const auto& u : t->media.units) {
            int64_t time90k = loopOffset + u.time90k;
            // One tick of 90 kHz is 100000/9 ns. Multiplying first keeps the precision: 1800 ticks
            // give exactly 20000000 ns.
            if (!SleepUntil(AddNanos(start, time90k * 100000 / 9))) return;
            // The result is dropped, so a failed send costs that unit and the player goes on with
            // the next.
            SendUnit(session, *t, u, time90k, o->zeroCopy);
        }
        loopOffset += t->media.duration90k;
    } while (o->loop && !gStop);
}

// Called with the server already running. On false main shuts the server down rather than serve
// without the TLS that was asked for.
bool StartTls(intptr_t server, const Options& o) {
    RTSPTlsConfig config{};
    config.certificateFile = o.tlsCert.c_str();
    config.privateKeyFile = o.tlsKey.c_str();
    config.flags = (o.tlsClearUdp ? uint32_t(RTSP_TLS_ALLOW_CLEAR_UDP) : 0u) |
                   (o.tlsNoKernel ? uint32_t(RTSP_TLS_NO_KERNEL_TLS) : 0u);
    const int32_t code = RTSPServerStartTls(server, o.tlsPort, o.tlsHttpPort, &config);
    if (code != 0) {
        fprintf(stderr, "rtsp-file-streamer: TLS start failed (%d)\n", code);
        return false;
    }
    // Installed only once TLS runs. Before that there is nothing to reload, and SIGHUP keeps the
    // action the process started with.
    signal(SIGHUP, OnHangUp);
    return true;
}

// Runs in main's loop, not in the handler, because it reads files and prints. It passes the same
// two paths as at the start, so new certificates must replace the files there. A failure is
// reported and doesn't end the run.
void ReloadTls(intptr_t server, const Options& o) {
    const int32_t code = RTSPServerReloadTls(server, o.tlsCert.c_str(), o.tlsKey.c_str());
    if (code != 0) {
        fprintf(stderr, "rtsp-file-streamer: TLS reload failed (%d), the old certificate stays\n",
                code);
    } else {
        fprintf(stderr, "rtsp-file-streamer: TLS certificate reloaded\n");
    }
}

}  // namespace

// More connections than the library's default: the cap, and descriptors
// for them (each UDP viewer holds its connection and an RTP socket, three
// more with RTCP), as far as the hard limit allows.
bool RaiseConnectionCap(int maxConnections) {
    RTSPConnectionLimits limits{};
    limits.maxConnections = maxConnections;
    if (RTSPSetConnectionLimits(&limits) != 0) {
        fprintf(stderr, "rtsp-file-streamer: connection cap %d refused\n", maxConnections);
        return false;
    }
    rlimit files{};
    // 2000 connections ask for 10064 descriptors.
    const rlim_t wanted = rlim_t(maxConnections) * 5 + 64;
    // Only ever raises the soft limit; one that already suffices is left alone.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < wanted) {
        // Going up to the hard limit needs no privilege. With a hard limit of 4096 and 10064
        // wanted, the soft limit becomes 4096 and the warning below is printed, but the program
        // goes on.
        files.rlim_cur =
            files.rlim_max == RLIM_INFINITY || files.rlim_max > wanted ? wanted : files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < wanted) {
            fprintf(stderr, "rtsp-file-streamer: only %llu descriptors for %d connections\n",
                    static_cast<unsigned long long>(files.rlim_cur), maxConnections);
        }
    }
    return true;
}

int main(int argc, char** argv) {
    // Recognised as the first argument only; it replaces the streaming run and its result becomes
    // the exit status.
    if (argc > 1 && strcmp(argv[1], "passwd") == 0) return streamer::RunPasswd(argc, argv);
    Options o;
    // Asked for, the usage is the output and no error.
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return 0;
        }
    }
    if (!ParseOptions(argc, argv, o)) {
        Usage();
        return 2;
    }
    // All files are read before the server starts, so a bad one ends the program before any port
    // is opened. The tracks are loaded in place, by reference, for the players to use later.
    for (Track& t : o.tracks) {
        if (!LoadTrack(t, o)) return 1;
    }
    // Until here a signal ends the process at once, even in the middle of loading; from now on it
    // leads to the orderly stop below.
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);

    // 0 skips the call, leaving both the library's default and the descriptor limit untouched.
    if (o.maxConnections > 0 && !RaiseConnectionCap(o.maxConnections)) return 1;

    int32_t err = 0;
    intptr_t server = RTSPServerStart(o.address.c_str(), o.port, o.httpPort, nullptr, &err);
    if (server == -1) {
        fprintf(stderr, "rtsp-file-streamer: server start failed (%d)\n", err);
        return 1;
    }
    // Done before the session exists, so there is no stream to play while access control is still
    // off.
    if (!o.users.empty() && !streamer::ProtectServer(server, o.users, o.realm, o.authSchemes)) {
        RTSPServerShutdown(server);
        return 1;
    }
    intptr_t session = RTSPSessionCreate(
        server, o.session.c_str(), o.multicast.empty() ? nullptr : o.multicast.c_str(),
        o.singleMode, o.udpMtu, o.tcpMtu, o.rtcp, o.rtcpInterval, &err, nullptr, nullptr, 0);
    if (session == -1) {
        fprintf(stderr, "rtsp-file-streamer: session creation failed (%d)\n", err);
        RTSPServerShutdown(server);
        return 1;
    }
    if (!o.tlsCert.empty() && !StartTls(server, o)) {
        RTSPServerShutdown(server);
        return 1;
    }
    for (size_t i = 0; i < o.tracks.size(); ++i) {
        // Steps of two, 5004, 5006, 5008 and so on, leave the odd port after each RTP port free
        // for RTCP, as is usual for RTP.
        uint16_t port = o.multicast.empty() ? 0 : uint16_t(o.multicastPort + 2 * int(i));
        if (AddStream(session, o.tracks[i], port) != 0) {
            fprintf(stderr, "rtsp-file-streamer: cannot add %s\n", o.tracks[i].path.c_str());
            RTSPServerShutdown(server);
            return 1;
        }
    }
    printf("rtsp://%s:%d/%s\n", UrlHost(o.address).c_str(), o.port, o.session.c_str());
    if (!o.tlsCert.empty())
        printf("rtsps://%s:%d/%s\n", UrlHost(o.address).c_str(), o.tlsPort, o.session.c_str());
    // Output to a pipe or file is buffered, so without this a script waiting for the URL might not
    // see it while the program runs.
    fflush(stdout);

    // Taken after all the setup, so that the first units aren't late before they are sent.
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::vector<std::thread> players;
    // The threads keep pointers to the tracks and to `o`, so from here the vector must not grow
    // and the options must not change.
    for (const Track& t : o.tracks) players.emplace_back(PlayTrack, session, &t, &o, start);
    // With no duration this equals `start`; the tests for duration > 0 below keep it from being
    // used.
    timespec end = AddNanos(start, int64_t(o.duration * 1e9));
    // Serves until the duration ends or a signal stops it (also when the
    // files were played once), reloading the certificate on SIGHUP.
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Setting the flag, rather than just leaving the loop, is what makes the players stop too.
        if (o.duration > 0 && !Earlier(now, end)) gStop = true;
        if (gStop) break;
        timespec step = AddNanos(now, 100000000);
        // Shortens the last step, so a duration of 0.25 s ends on time and not at 0.3 s.
        if (o.duration > 0 && Earlier(end, step)) step = end;
        SleepUntil(step);
        if (gReloadTls.exchange(false)) ReloadTls(server, o);
    }
    // The players send into the session, so they must be finished before it is destroyed.
    // SleepUntil looks at the flag at least about every 100 ms, so the wait is short.
    for (auto& p : players) p.join();
    RTSPSessionDestroy(session);
    RTSPServerShutdown(server);
    streamer::ReleaseUsers();
    return 0;
}
