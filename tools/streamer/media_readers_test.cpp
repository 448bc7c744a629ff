// Splitting media files into the units the send functions take.
#include <gtest/gtest.h>

#include "media_readers.h"

using streamer::MediaTrack;

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& v, const Bytes& more) {
    v.insert(v.end(), more.begin(), more.end());
}

TEST(ReadH264, AccessUnitsAndStartCodes) {
    Bytes file;
    struct Nal {
        Bytes startCode;
        Bytes body;
        bool frameEnd;
        int frame;
    } nals[] = {
        {{0, 0, 1}, {0x67, 0x42, 0x00, 0x1E}, false, 0},  // SPS at file start, 3-byte code
        {{0, 0, 0, 1}, {0x68, 0xCE, 0x38}, false, 0},     // PPS
        {{0, 0, 1}, {0x65, 0x88, 0x84, 0x21}, false, 0},  // IDR, first slice
        {{0, 0, 0, 1}, {0x65, 0x40, 0x11}, true, 0},      // IDR, second slice
        {{0, 0, 0, 1}, {0x41, 0x9A, 0x02}, true, 1},      // next picture
        {{0, 0, 0, 1}, {0x06, 0x05, 0x01}, false, 2},     // SEI opens frame 2
        {{0, 0, 0, 1}, {0x41, 0x9A, 0x07, 0x08}, true, 2},
    };
    for (auto& n : nals) {
        Append(file, n.startCode);
        Append(file, n.body);
    }
    MediaTrack t;
    std::string error;
    ASSERT_TRUE(streamer::ReadH264(file.data(), file.size(), 25, t, error)) << error;
    ASSERT_EQ(t.units.size(), std::size(nals));
    for (size_t i = 0; i < t.units.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& u = t.units[i];
        EXPECT_EQ(u.length, int(nals[i].body.size() + 4));
        EXPECT_EQ(Bytes(u.data + 4, u.data + u.length), nals[i].body);
        EXPECT_EQ(u.frameEnd, nals[i].frameEnd);
        EXPECT_EQ(u.time90k, nals[i].frame * 3600);
        EXPECT_EQ(u.inFile, i != 0);  // no room for four bytes before the first
    }
    Bytes parameterSets = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0x38};
    EXPECT_EQ(t.formatData, parameterSets);
    EXPECT_EQ(t.duration90k, 3 * 3600);
}

// An H.265 NAL unit: the 2-byte header of `type` (LayerId 0, TID 1) and
// a body whose first bit is first_slice_segment_in_pic_flag for slices.
Bytes H265(int type, Bytes body = {0x80, 0x11}) {
    Bytes nal = {uint8_t(type << 1), 0x01};
    Append(nal, body);
    return nal;
}

TEST(ReadH265, AccessUnitsParameterSetsAndLeftOutUnits) {
    Bytes file;
    struct Nal {
        Bytes startCode;
        Bytes body;
        bool sent;
        bool frameEnd;
        int frame;
    } nals[] = {
        {{0, 0, 1}, H265(32, {0x0c, 0x01}), true, false, 0},     // VPS at file start, 3-byte code
        {{0, 0, 0, 1}, H265(33, {0x01, 0x01}), true, false, 0},  // SPS
        {{0, 0, 0, 1}, H265(34, {0xc1, 0x72}), true, false, 0},  // PPS
        {{0, 0, 0, 1}, H265(39, {0x05, 0x10}), true, false, 0},  // prefix SEI before the slice
        {{0, 0, 1}, H265(19, {0xaf, 0x01}), true, false, 0},     // IDR, first segment
        {{0, 0, 1}, H265(19, {0x20, 0x02}), true, true, 0},      // IDR, later segment
        {{0, 0, 0, 1}, H265(1, {0xd0, 0x03}), true, true, 1},    // TRAIL_R opens picture 1
        {{0, 0, 0, 1}, H265(35, {0x50}), true, false, 2},        // AUD opens access unit 2
        {{0, 0, 0, 1}, H265(1, {0xd0, 0x04}), true, false, 2},
        {{0, 0, 0, 1}, H265(40, {0x05, 0x10}), true, true, 2},   // suffix SEI stays with it
        {{0, 0, 0, 1}, H265(48, {0x01}), false, false, 0},       // unspecified type: left out
        {{0, 0, 0, 1}, {0x40}, false, false, 0},                 // half a NAL header: left out
        {{0, 0, 0, 1}, H265(32, {0x0c, 0x02}), true, false, 3},  // repeated VPS opens unit 3
        {{0, 0, 0, 1}, H265(21, {0xaf, 0x05}), true, false, 3},  // CRA
        {{0, 0, 0, 1}, H265(36, {}), true, true, 3},             // end of sequence
    };
    for (auto& n : nals) {
        Append(file, n.startCode);
        Append(file, n.body);
    }
    MediaTrack t;
    std::string error;
    ASSERT_TRUE(streamer::ReadH265(file.data(), file.size(), 25, t, error)) << error;
    size_t u = 0;
    for (size_t i = 0; i < std::size(nals); ++i) {
        SCOPED_TRACE(i);
        if (!nals[i].sent) continue;
        ASSERT_LT(u, t.units.size());
        const auto& unit = t.units[u++];
        EXPECT_EQ(Bytes(unit.data + 4, unit.data + unit.length), nals[i].body);
        EXPECT_EQ(unit.frameEnd, nals[i].frameEnd);
        EXPECT_EQ(unit.time90k, nals[i].frame * 3600);
        EXPECT_EQ(unit.inFile, i != 0);  // no room for four bytes before the first
    }
    EXPECT_EQ(u, t.units.size());
    // Only the parameter sets before the first slice.
    Bytes parameterSets;
    for (int i = 0; i < 3; ++i) {
        Append(parameterSets, {0, 0, 0, 1});
        Append(parameterSets, nals[i].body);
    }
    EXPECT_EQ(t.formatData, parameterSets);
    EXPECT_EQ(t.duration90k, 4 * 3600);
}

// Operator-given files that are not H.265 streams, or broken ones: a
// clear refusal, or the units that can be sent.
TEST(ReadH265, TruncatedAndGarbageInput) {
    struct Case {
        const char* name;
        Bytes file;
        size_t units;  // 0: refused with `error`
        const char* error;
    } cases[] = {
        {"empty", {}, 0, "no H.265 NAL units"},
        {"no_start_code", {0x40, 0x01, 0x0c, 0x01, 0xff}, 0, "no H.265 NAL units"},
        {"start_code_only", {0, 0, 0, 1}, 0, "no H.265 NAL units"},
        {"start_code_then_zeros", {0, 0, 1, 0, 0, 0}, 0, "no H.265 NAL units"},
        {"half_a_header", {0, 0, 0, 1, 0x26}, 0, "no H.265 NAL units"},
        {"forbidden_zero_bit", {0, 0, 0, 1, 0xa6, 0x01, 0xaf}, 0, "no H.265 NAL units"},
        {"parameter_sets_only",
         {0, 0, 0, 1, 0x40, 0x01, 0, 0, 0, 1, 0x42, 0x01},
         0,
         "no H.265 slices"},
        {"unspecified_types_only",
         {0, 0, 0, 1, 0x60, 0x01, 0x00, 0, 0, 1, 0x7e, 0x01},
         0,
         "no H.265 NAL units"},
        {"slice_header_cut_short", {0, 0, 0, 1, 0x26, 0x01}, 1, nullptr},
        {"slice_then_a_cut_start_code", {0, 0, 0, 1, 0x26, 0x01, 0xaf, 0x11, 0, 0}, 1, nullptr},
        {"leading_garbage", {0xde, 0xad, 0, 0, 0, 1, 0x02, 0x01, 0xd0}, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaTrack t;
        std::string error;
        const bool ok = streamer::ReadH265(c.file.data(), c.file.size(), 25, t, error);
        EXPECT_EQ(ok, c.units > 0) << error;
        EXPECT_EQ(t.units.size(), c.units);
        if (c.units == 0) {
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(t.formatData.empty());
            continue;
        }
        for (const auto& u : t.units) {
            EXPECT_GE(u.length, 6);  // a start code's room and a whole NAL header
            EXPECT_TRUE(u.frameEnd);
        }
    }
}

Bytes AdtsFrame(int payload, int rateIndex, int channels) {
    int len = payload + 7;
    Bytes h = {0xFF,
               0xF1,
               uint8_t(0x40 | rateIndex << 2 | channels >> 2),
               uint8_t((channels & 3) << 6 | len >> 11),
               uint8_t(len >> 3),
               uint8_t((len & 7) << 5 | 0x1F),
               0xFC};
    for (int i = 0; i < payload; ++i) h.push_back(uint8_t(i));
    return h;
}

TEST(ReadAdts, FramesWithoutHeaders) {
    Bytes file;
    int sizes[] = {300, 17, 512};
    for (int s : sizes) Append(file, AdtsFrame(s, 4, 2));  // 44100 Hz stereo
    file.push_back(0x00);                                  // trailing byte
    MediaTrack t;
    std::string error;
    ASSERT_TRUE(streamer::ReadAdts(file.data(), file.size(), t, error)) << error;
    ASSERT_EQ(t.units.size(), 3u);
    EXPECT_EQ(t.sampleRate, 44100);
    EXPECT_EQ(t.channels, 2);
    EXPECT_EQ(t.formatData, Bytes(file.begin(), file.begin() + 7));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.units[i].length, sizes[i]);
        EXPECT_EQ(t.units[i].data[0], 0);
        EXPECT_EQ(t.units[i].time90k, int64_t(i) * 1024 * 90000 / 44100);
    }
    Bytes truncated = AdtsFrame(300, 4, 2);
    truncated.resize(100);
    MediaTrack none;
    EXPECT_FALSE(streamer::ReadAdts(truncated.data(), truncated.size(), none, error));
}

TEST(ReadMjpeg, ImagesFromSoiToNextImage) {
    Bytes one = {0xFF, 0xD8, 0xFF, 0xE0, 1,    2,
                 0xFF, 0xD8, 0xFF, 3,    0xFF, 0xD9};  // inner SOI-like bytes
    Bytes two = {0xFF, 0xD8, 0xFF, 0xDB, 9, 0xFF, 0xD9};
    Bytes file = one;
    Append(file, two);
    MediaTrack t;
    std::string error;
    ASSERT_TRUE(streamer::ReadMjpeg(file.data(), file.size(), 10, t, error));
    ASSERT_EQ(t.units.size(), 2u);
    EXPECT_EQ(t.units[0].length, int(one.size()));
    EXPECT_EQ(t.units[1].length, int(two.size()));
    EXPECT_EQ(t.units[1].time90k, 9000);
}

Bytes TsPacket(int64_t pcrBase) {
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    p[1] = 0x01;
    p[2] = 0x00;
    if (pcrBase < 0) {
        p[3] = 0x10;
        return p;
    }
    p[3] = 0x30;  // adaptation field and payload
    p[4] = 7;
    p[5] = 0x10;  // PCR flag
    p[6] = uint8_t(pcrBase >> 25);
    p[7] = uint8_t(pcrBase >> 17);
    p[8] = uint8_t(pcrBase >> 9);
    p[9] = uint8_t(pcrBase >> 1);
    p[10] = uint8_t((pcrBase & 1) << 7);
    return p;
}

TEST(ReadMp2t, ChunksTimedByPcr) {
    Bytes file;
    for (int i = 0; i < 15; ++i) Append(file, TsPacket(i == 0 ? 1000000 : i == 8 ? 1009000 : -1));
    file.push_back(0x47);  // a partial packet at the end is left out
    MediaTrack t;
    std::string error;
    ASSERT_TRUE(streamer::ReadMp2t(file.data(), file.size(), t, error));
    ASSERT_EQ(t.units.size(), 3u);
    EXPECT_EQ(t.units[0].length, 7 * 188);
    EXPECT_EQ(t.units[2].length, 188);
    EXPECT_EQ(t.units[0].time90k, 0);
    EXPECT_EQ(t.units[1].time90k, 9000);
    EXPECT_EQ(t.units[2].time90k, 9000);  // no PCR: keeps the last time
    EXPECT_GT(t.duration90k, 9000);
}

TEST(ReadMpeg4, ConfigurationRidesWithFirstVop) {
    Bytes file = {0, 0, 1, 0xB0, 1, 0, 0, 1, 0x20, 8, 9};
    size_t firstVop = file.size();
    Append(file, {0, 0, 1, 0xB6, 1, 2, 3});
    Append(file, {0, 0, 1, 0xB6, 4, 5});
    MediaTrack t;
    std::string error;
    ASSERT_TRUE(streamer::ReadMpeg4(file.data(), file.size(), 25, t, error));
    ASSERT_EQ(t.units.size(), 2u);
    EXPECT_EQ(t.units[0].length, int(firstVop + 7));
    EXPECT_EQ(t.units[1].length, 6);
    EXPECT_EQ(t.formatData, Bytes(file.begin(), file.begin() + long(firstVop)));
}

TEST(ReadRawAudio, TwentyMillisecondBlocks) {
    Bytes file(3000, 0x55);
    MediaTrack t;
    std::string error;
    ASSERT_TRUE(streamer::ReadRawAudio(file.data(), file.size(), 160, 1800, t, error));
    ASSERT_EQ(t.units.size(), 18u);  // the last 120 bytes do not make a block
    EXPECT_EQ(t.units[17].time90k, 17 * 1800);
    EXPECT_EQ(t.duration90k, 18 * 1800);
    MediaTrack tooShort;
    EXPECT_FALSE(streamer::ReadRawAudio(file.data(), 100, 160, 1800, tooShort, error));
}

TEST(L16BlockFrames, WholeFramesThatFitAndWholeTicks) {
    struct Case {
        int rate, channels, room, frames;
    } cases[] = {
        {48000, 2, 1438, 352},                     // 8 frames make 15 ticks
        {48000, 1, 8180, 960},                     // 20 ms fits
        {44100, 2, 1438, 343},                     // 49 frames make 100 ticks
        {8000, 1, 1438, 160},  {48000, 2, 20, 0},  // not even one step fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        int frames = streamer::L16BlockFrames(c.rate, c.channels, c.room);
        EXPECT_EQ(frames, c.frames);
        EXPECT_LE(frames * 2 * c.channels, c.room);
        EXPECT_EQ(int64_t(frames) * 90000 % c.rate, 0);
    }
}

}  // namespace
