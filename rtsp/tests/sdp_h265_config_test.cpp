// The H.265 fmtp parameters: parameter sets as Base64 and the profile, tier
// and level of the SPS, from real encoder output and from broken input.
#include "sdp/h265_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Parameter sets of four 1-second testsrc clips from libx265 3.5 (ffmpeg
// -f lavfi -i testsrc -c:v libx265 -f hevc). Profile, tier and level as
// ffprobe -show_streams and the trace_headers bitstream filter report them.
struct Clip {
    const char* name;
    Bytes vps, sps, pps;
    int profile, tier, level;
    const char* fmtp;
};

const Clip kClips[] = {
    {"rext_320x240_gbrp",  // Format Range Extensions, level 2
     {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x04, 0x08, 0x00, 0x00, 0x03, 0x00,
      0x9e, 0x08, 0x00, 0x00, 0x03, 0x00, 0x00, 0x3c, 0x95, 0x98, 0x09},
     {0x42, 0x01, 0x01, 0x04, 0x08, 0x00, 0x00, 0x03, 0x00, 0x9e, 0x08, 0x00, 0x00, 0x03, 0x00,
      0x00, 0x3c, 0x90, 0x01, 0x41, 0x01, 0xe2, 0xcb, 0x2b, 0x34, 0x92, 0x65, 0x78, 0x0b, 0x70,
      0x20, 0x20, 0x00, 0x40, 0x00, 0x00, 0x03, 0x00, 0x40, 0x00, 0x00, 0x06, 0x42},
     {0x44, 0x01, 0xc1, 0x72, 0x86, 0x0c, 0x46, 0x24},
     4,
     0,
     60,
     "profile-id=4;tier-flag=0;level-id=60;sprop-vps=QAEMAf//BAgAAAMAnggAAAMAADyVmAk=;"
     "sprop-sps=QgEBBAgAAAMAnggAAAMAADyQAUEB4ssrNJJleAtwICAAQAAAAwBAAAAGQg==;"
     "sprop-pps=RAHBcoYMRiQ="},
    {"main_320x240",  // Main, level 2
     {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00,
      0x90, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x3c, 0x95, 0x98, 0x09},
     {0x42, 0x01, 0x01, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00, 0x00, 0x03, 0x00,
      0x00, 0x03, 0x00, 0x3c, 0xa0, 0x0a, 0x08, 0x0f, 0x16, 0x59, 0x59, 0xa4, 0x93, 0x2b,
      0xc0, 0x5a, 0x02, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x32, 0x10},
     {0x44, 0x01, 0xc1, 0x72, 0xb4, 0x62, 0x40},
     1,
     0,
     60,
     "profile-id=1;tier-flag=0;level-id=60;sprop-vps=QAEMAf//AWAAAAMAkAAAAwAAAwA8lZgJ;"
     "sprop-sps=QgEBAWAAAAMAkAAAAwAAAwA8oAoIDxZZWaSTK8BaAgAAAwACAAADADIQ;sprop-pps=RAHBcrRiQA=="},
    {"main10_1280x720",  // Main 10, level 3.1
     {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x02, 0x20, 0x00, 0x00, 0x03, 0x00,
      0x90, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x5d, 0x95, 0x98, 0x09},
     {0x42, 0x01, 0x01, 0x02, 0x20, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00, 0x00, 0x03, 0x00, 0x00,
      0x03, 0x00, 0x5d, 0xa0, 0x02, 0x80, 0x80, 0x2d, 0x13, 0x65, 0x95, 0x9a, 0x49, 0x32, 0xbc,
      0x05, 0xa0, 0x20, 0x00, 0x00, 0x03, 0x00, 0x20, 0x00, 0x00, 0x03, 0x03, 0x21},
     {0x44, 0x01, 0xc1, 0x72, 0xb4, 0x62, 0x40},
     2,
     0,
     93,
     "profile-id=2;tier-flag=0;level-id=93;sprop-vps=QAEMAf//AiAAAAMAkAAAAwAAAwBdlZgJ;"
     "sprop-sps=QgEBAiAAAAMAkAAAAwAAAwBdoAKAgC0TZZWaSTK8BaAgAAADACAAAAMDIQ==;"
     "sprop-pps=RAHBcrRiQA=="},
    {"main_high_tier_1920x1080",  // Main, High tier, level 5.1 (high-tier=1:level-idc=5.1)
     {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x21, 0x60, 0x00, 0x00, 0x03, 0x00,
      0x90, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x99, 0x95, 0x98, 0x09},
     {0x42, 0x01, 0x01, 0x21, 0x60, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00, 0x00, 0x03, 0x00,
      0x00, 0x03, 0x00, 0x99, 0xa0, 0x03, 0xc0, 0x80, 0x10, 0xe5, 0x96, 0x56, 0x69, 0x24,
      0xca, 0xf0, 0x16, 0x80, 0x80, 0x00, 0x00, 0x03, 0x00, 0x80, 0x00, 0x00, 0x0c, 0x84},
     {0x44, 0x01, 0xc1, 0x72, 0xb4, 0x62, 0x40},
     1,
     1,
     153,
     "profile-id=1;tier-flag=1;level-id=153;sprop-vps=QAEMAf//IWAAAAMAkAAAAwAAAwCZlZgJ;"
     "sprop-sps=QgEBIWAAAAMAkAAAAwAAAwCZoAPAgBDlllZpJMrwFoCAAAADAIAAAAyE;sprop-pps=RAHBcrRiQA=="},
};

const Bytes kStart4 = {0, 0, 0, 1};
const Bytes kStart3 = {0, 0, 1};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string Fmtp(const Bytes& data) {
    return sdp::H265FmtpParameters(data.data(), data.size());
}

TEST(H265Config, EncoderParameterSets) {
    for (const Clip& c : kClips) {
        SCOPED_TRACE(c.name);
        sdp::H265ProfileTierLevel ptl;
        ASSERT_TRUE(sdp::ReadH265ProfileTierLevel(c.sps.data(), c.sps.size(), ptl));
        EXPECT_EQ(ptl.profileId, c.profile);
        EXPECT_EQ(ptl.tierFlag, c.tier);
        EXPECT_EQ(ptl.levelId, c.level);
        // as libx265 writes them, then with 3-byte start codes and a slice
        // after them
        EXPECT_EQ(Fmtp(Cat({kStart4, c.vps, kStart4, c.sps, kStart4, c.pps})), c.fmtp);
        EXPECT_EQ(Fmtp(Cat({kStart3,
                            c.vps,
                            kStart3,
                            c.sps,
                            kStart3,
                            c.pps,
                            kStart3,
                            {0x26, 0x01, 0xaf, 0x09}})),
                  c.fmtp);
    }
}

// The level comes after emulation prevention bytes in every real SPS: each
// cut before it must fail, and the first cut that keeps it must succeed.
TEST(H265Config, ProfileTierLevelNeedsTheLevelByte) {
    struct Case {
        const Clip& clip;
        size_t levelEnd;  // raw bytes up to and including general_level_idc
    } cases[] = {{kClips[0], 17}, {kClips[1], 18}, {kClips[2], 18}, {kClips[3], 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip.name);
        ASSERT_EQ(c.clip.sps[c.levelEnd - 1], c.clip.level);
        for (size_t cut = 0; cut <= c.clip.sps.size(); ++cut) {
            sdp::H265ProfileTierLevel ptl;
            EXPECT_EQ(sdp::ReadH265ProfileTierLevel(c.clip.sps.data(), cut, ptl), cut >= c.levelEnd)
                << "cut at " << cut;
        }
    }
    sdp::H265ProfileTierLevel ptl;
    EXPECT_FALSE(sdp::ReadH265ProfileTierLevel(kClips[1].vps.data(), kClips[1].vps.size(), ptl));
    EXPECT_FALSE(sdp::ReadH265ProfileTierLevel(nullptr, 20, ptl));
}

TEST(H265Config, PartialAndBrokenFormatData) {
    const Clip& main = kClips[1];
    // A second SPS with another level: the first one of each kind is taken.
    Bytes otherSps = kClips[2].sps;
    // H.264 parameter sets: NAL types 51 and 52 when read as H.265.
    const Bytes h264 = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e, 0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80};
    struct Case {
        const char* name;
        Bytes data;
        std::string fmtp;
    } cases[] = {
        {"empty", {}, ""},
        {"no_start_code", main.sps, ""},
        {"start_code_only", kStart4, ""},
        {"start_code_and_one_byte", {0, 0, 0, 1, 0x42}, ""},
        {"pps_only", Cat({kStart4, main.pps}), "sprop-pps=RAHBcrRiQA=="},
        {"sps_without_level", Cat({kStart4, {0x42, 0x01, 0x01}}), "sprop-sps=QgEB"},
        {"vps_and_pps", Cat({kStart4, main.vps, kStart4, main.pps}),
         "sprop-vps=QAEMAf//AWAAAAMAkAAAAwAAAwA8lZgJ;sprop-pps=RAHBcrRiQA=="},
        {"bytes_before_first_start_code", Cat({{0x12, 0x34}, kStart4, main.pps}),
         "sprop-pps=RAHBcrRiQA=="},
        // trailing_zero_8bits between units belong to no unit
        {"trailing_zeros_dropped", Cat({kStart4, main.pps, {0, 0, 0}, kStart4, main.pps}),
         "sprop-pps=RAHBcrRiQA=="},
        {"first_sps_wins", Cat({kStart4, main.sps, kStart4, otherSps}),
         "profile-id=1;tier-flag=0;level-id=60;"
         "sprop-sps=QgEBAWAAAAMAkAAAAwAAAwA8oAoIDxZZWaSTK8BaAgAAAwACAAADADIQ"},
        {"h264_format_data", h264, ""},
        {"all_zero", Bytes(64, 0), ""},
        {"start_codes_only", Cat({kStart3, kStart3, kStart4, kStart3}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fmtp(c.data), c.fmtp);
    }
    EXPECT_EQ(sdp::H265FmtpParameters(nullptr, 10), "");
}

// Every cut of a whole configuration: never a read past the end (the
// sanitizer builds see to that), and the parameter sets that are whole
// before the cut still come out.
TEST(H265Config, EveryCutOfAConfiguration) {
    const Clip& main = kClips[1];
    const Bytes all = Cat({kStart4, main.vps, kStart4, main.sps, kStart4, main.pps});
    const size_t spsStart = 4 + main.vps.size() + 4;
    const size_t ppsStart = spsStart + main.sps.size() + 4;
    for (size_t cut = 0; cut <= all.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bytes part(all.begin(), all.begin() + std::ptrdiff_t(cut));
        const sdp::H265Config config = sdp::ReadH265Config(part.data(), part.size());
        EXPECT_EQ(!config.vps.empty(), cut >= 4 + 2);
        if (cut >= spsStart) {
            EXPECT_EQ(config.vps, "QAEMAf//AWAAAAMAkAAAAwAAAwA8lZgJ");
        }
        EXPECT_EQ(config.hasLevel, cut >= spsStart + 18);
        EXPECT_EQ(!config.pps.empty(), cut >= ppsStart + 2);
    }
}

}  // namespace
