#include "media_readers.h"

#include <cstring>

namespace streamer {

namespace {

constexpr int64_t kClock = 90000;

int64_t FrameTime(size_t index, double fps) {
    return int64_t(double(index) * kClock / fps);
}

// Next Annex B start code at or after `from`: index of its first zero byte
// and its length (3 or 4), or size when none.
size_t FindStartCode(const uint8_t* p, size_t size, size_t from, int* codeLength) {
    for (size_t i = from; i + 3 <= size; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (i > from && p[i - 1] == 0) {
                *codeLength = 4;
                return i - 1;
            }
            *codeLength = 3;
            return i;
        }
    }
    *codeLength = 0;
    return size;
}

struct Nal {
    size_t start;  // first byte after the start code
    size_t end;
};

std::vector<Nal> SplitAnnexB(const uint8_t* p, size_t size) {
    std::vector<Nal> nals;
    int len = 0;
    size_t at = FindStartCode(p, size, 0, &len);
    while (at < size) {
        size_t start = at + size_t(len);
        int nextLen = 0;
        size_t next = FindStartCode(p, size, start, &nextLen);
        if (next > start) nals.push_back({start, next});
        at = next;
        len = nextLen;
    }
    return nals;
}

// A unit of `length` bytes whose 4 leading bytes the library skips.
MediaUnit UnitBehindFour(const uint8_t* file, size_t start, size_t end, MediaTrack& track,
                         std::vector<std::pair<size_t, size_t>>& copies) {
    MediaUnit u{};
    u.length = int32_t(end - start + 4);
    if (start >= 4) {
        u.data = file + start - 4;
        u.inFile = true;
    } else {
        copies.push_back({track.scratch.size(), track.units.size()});
        static const uint8_t kStart[4] = {0, 0, 0, 1};
        track.scratch.insert(track.scratch.end(), kStart, kStart + 4);
        track.scratch.insert(track.scratch.end(), file + start, file + end);
    }
    return u;
}

void FixScratchPointers(MediaTrack& track, const std::vector<std::pair<size_t, size_t>>& copies) {
    for (auto& c : copies) track.units[c.second].data = track.scratch.data() + c.first;
}

// What a NAL unit means for cutting the stream into access units.
enum class NalRole {
    Skip,          // cannot be sent: left out
    Slice,         // a VCL NAL unit that continues its picture
    FirstSlice,    // a VCL NAL unit that opens a new picture
    ParameterSet,  // opens an access unit after a slice; format data before the first
    Opener,        // opens an access unit after a slice (delimiter, SEI)
    Other,         // belongs to the access unit it follows
};

// ITU-T H.264 7.4.1.2.3: an access unit ends before an AUD, SPS, PPS or SEI
// that follows a slice, or before a slice starting a new picture
// (first_mb_in_slice 0: its first bit is 1 in Exp-Golomb).
NalRole H264Role(const uint8_t* nal, size_t size) {
    const int type = nal[0] & 0x1F;
    if (type >= 1 && type <= 5) {
        return size > 1 && (nal[1] & 0x80) ? NalRole::FirstSlice : NalRole::Slice;
    }
    if (type == 7 || type == 8) return NalRole::ParameterSet;
    if (type == 6 || type == 9) return NalRole::Opener;
    return NalRole::Other;
}

// ITU-T H.265 7.4.2.4.4: an access unit ends before an AUD, VPS, SPS, PPS,
// prefix SEI or a type 41 to 44 unit that follows a slice, or before a
// slice with first_slice_segment_in_pic_flag (the first bit after the
// 2-byte NAL header). Units without a whole, valid NAL header
// (forbidden_zero_bit 0, nuh_temporal_id_plus1 not 0) and the types the
// codec leaves unspecified (48 to 63; the payload format takes some of
// them for its own packets) are not sent.
NalRole H265Role(const uint8_t* nal, size_t size) {
    if (size < 2 || (nal[0] & 0x80) != 0 || (nal[1] & 0x07) == 0) return NalRole::Skip;
    const int type = (nal[0] >> 1) & 0x3F;
    if (type <= 31) return size > 2 && (nal[2] & 0x80) ? NalRole::FirstSlice : NalRole::Slice;
    if (type >= 32 && type <= 34) return NalRole::ParameterSet;
    if (type == 35 || type == 39 || (type >= 41 && type <= 44)) return NalRole::Opener;
    if (type >= 48) return NalRole::Skip;
    return NalRole::Other;
}

// One unit per NAL unit that can be sent, grouped into access units by
// `role`; the parameter sets before the first slice become the format data.
bool ReadAnnexB(const uint8_t* file, size_t size, double fps,
                NalRole (*role)(const uint8_t*, size_t), const char* codec, MediaTrack& track,
                std::string& error) {
    std::vector<std::pair<size_t, size_t>> copies;
    size_t frame = 0;
    bool sawVcl = false;
    bool sawAnyVcl = false;
    for (const Nal& n : SplitAnnexB(file, size)) {
        const NalRole r = role(file + n.start, n.end - n.start);
        if (r == NalRole::Skip) continue;
        const bool vcl = r == NalRole::Slice || r == NalRole::FirstSlice;
        const bool opens =
            r == NalRole::FirstSlice || r == NalRole::ParameterSet || r == NalRole::Opener;
        if (sawVcl && opens) {
            track.units.back().frameEnd = true;
            ++frame;
            sawVcl = false;
        }
        if (r == NalRole::ParameterSet && !sawAnyVcl) {
            static const uint8_t kStart[4] = {0, 0, 0, 1};
            track.formatData.insert(track.formatData.end(), kStart, kStart + 4);
            track.formatData.insert(track.formatData.end(), file + n.start, file + n.end);
        }
        sawVcl = sawVcl || vcl;
        sawAnyVcl = sawAnyVcl || vcl;
        MediaUnit u = UnitBehindFour(file, n.start, n.end, track, copies);
        u.time90k = FrameTime(frame, fps);
        track.units.push_back(u);
    }
    if (track.units.empty()) {
        error = std::string("no ") + codec + " NAL units";
        return false;
    }
    track.units.back().frameEnd = true;
    FixScratchPointers(track, copies);
    track.duration90k = FrameTime(frame + 1, fps);
    return true;
}

}  // namespace

bool ReadH264(const uint8_t* file, size_t size, double fps, MediaTrack& track, std::string& error) {
    return ReadAnnexB(file, size, fps, H264Role, "H.264", track, error);
}

bool ReadH265(const uint8_t* file, size_t size, double fps, MediaTrack& track, std::string& error) {
    if (!ReadAnnexB(file, size, fps, H265Role, "H.265", track, error)) return false;
    for (const MediaUnit& u : track.units) {
        if (((u.data[4] >> 1) & 0x3F) <= 31) return true;
    }
    error = "no H.265 slices";
    track = MediaTrack{};
    return false;
}

bool ReadMpeg4(const uint8_t* file, size_t size, double fps, MediaTrack& track,
               std::string& error) {
    // VOP start code 00 00 01 B6 (ISO/IEC 14496-2 6.2.5).
    std::vector<size_t> vops;
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (file[i] == 0 && file[i + 1] == 0 && file[i + 2] == 1 && file[i + 3] == 0xB6)
            vops.push_back(i);
    }
    if (vops.empty()) {
        error = "no MPEG-4 VOP";
        return false;
    }
    track.formatData.assign(file, file + vops[0]);
    for (size_t k = 0; k < vops.size(); ++k) {
        size_t start = k == 0 ? 0 : vops[k];
        size_t end = k + 1 < vops.size() ? vops[k + 1] : size;
        track.units.push_back({file + start, int32_t(end - start), FrameTime(k, fps), true, true});
    }
    track.duration90k = FrameTime(vops.size(), fps);
    return true;
}

bool ReadMjpeg(const uint8_t* file, size_t size, double fps, MediaTrack& track,
               std::string& error) {
    std::vector<size_t> sois;
    for (size_t i = 0; i + 3 <= size; ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xD8 && file[i + 2] == 0xFF) sois.push_back(i);
    }
    // Keep only SOIs that start an image: after the previous image's EOI.
    std::vector<size_t> starts;
    for (size_t s : sois) {
        if (starts.empty() || (s >= 2 && file[s - 2] == 0xFF && file[s - 1] == 0xD9))
            starts.push_back(s);
    }
    if (starts.empty()) {
        error = "no JPEG image";
        return false;
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] : size;
        track.units.push_back(
            {file + starts[k], int32_t(end - starts[k]), FrameTime(k, fps), true, true});
    }
    track.duration90k = FrameTime(starts.size(), fps);
    return true;
}

bool ReadMp2t(const uint8_t* file, size_t size, MediaTrack& track, std::string& error) {
    constexpr size_t kPacket = 188, kChunk = 7 * kPacket;
    size_t whole = size / kPacket * kPacket;
    if (whole == 0 || file[0] != 0x47) {
        error = "not an MPEG-2 transport stream";
        return false;
    }
    int64_t firstPcr = -1, lastTime = 0;
    for (size_t off = 0; off < whole; off += kChunk) {
        size_t len = whole - off < kChunk ? whole - off : kChunk;
        int64_t time = lastTime;
        for (size_t p = off; p < off + len; p += kPacket) {
            const uint8_t* t = file + p;
            // ISO/IEC 13818-1 2.4.3.4: adaptation field with PCR flag.
            bool adaptation = t[3] & 0x20;
            if (!adaptation || t[4] < 7 || !(t[5] & 0x10)) continue;
            int64_t base = int64_t(t[6]) << 25 | int64_t(t[7]) << 17 | int64_t(t[8]) << 9 |
                           int64_t(t[9]) << 1 | (t[10] >> 7);
            if (firstPcr < 0) firstPcr = base;
            time = base - firstPcr;
            break;
        }
        if (time < lastTime) time = lastTime;
        lastTime = time;
        track.units.push_back({file + off, int32_t(len), time, true, true});
    }
    // One more chunk's worth of time so that a loop does not collide.
    track.duration90k =
        lastTime + (track.units.size() > 1 ? lastTime / int64_t(track.units.size()) : 0) + 1;
    return true;
}

bool ReadAdts(const uint8_t* file, size_t size, MediaTrack& track, std::string& error) {
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    size_t off = 0;
    size_t frames = 0;
    while (off + 7 <= size) {
        const uint8_t* h = file + off;
        // ISO/IEC 14496-3 1.A.2.2: syncword 0xFFF, frame length 13 bits.
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) break;  // trailing bytes
        int headerLen = (h[1] & 1) ? 7 : 9;
        size_t frameLen = size_t((h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5);
        if (frameLen <= size_t(headerLen) || off + frameLen > size) break;
        if (frames == 0) {
            int rateIndex = (h[2] >> 2) & 0xF;
            if (rateIndex > 12) {
                error = "bad ADTS sampling rate";
                return false;
            }
            track.sampleRate = kRates[rateIndex];
            track.channels = (h[2] & 1) << 2 | h[3] >> 6;
            track.formatData.assign(h, h + 7);
        }
        track.units.push_back({h + headerLen, int32_t(frameLen - size_t(headerLen)),
                               int64_t(frames) * 1024 * kClock / track.sampleRate, true, true});
        ++frames;
        off += frameLen;
    }
    if (track.units.empty()) {
        error = "no ADTS frame";
        return false;
    }
    track.duration90k = int64_t(frames) * 1024 * kClock / track.sampleRate;
    return true;
}

bool ReadRawAudio(const uint8_t* file, size_t size, int blockBytes, int64_t block90k,
                  MediaTrack& track, std::string& error) {
    if (blockBytes <= 0 || size < size_t(blockBytes)) {
        error = "audio file shorter than one block";
        return false;
    }
    size_t blocks = size / size_t(blockBytes);
    for (size_t k = 0; k < blocks; ++k) {
        track.units.push_back(
            {file + k * size_t(blockBytes), blockBytes, int64_t(k) * block90k, true, true});
    }
    track.duration90k = int64_t(blocks) * block90k;
    return true;
}

int L16BlockFrames(int rate, int channels, int room) {
    if (rate <= 0 || channels <= 0) return 0;
    int a = rate, b = int(kClock);
    while (b) {
        int t = a % b;
        a = b;
        b = t;
    }
    int step = rate / a;  // frames per whole number of ticks
    int frames = rate / 50;
    int fit = room / (2 * channels);
    if (fit < frames) frames = fit;
    return frames / step * step;
}

}  // namespace streamer
