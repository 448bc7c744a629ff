// Byte-level tests of the AAC and sample-based audio packetizers and of the
// audio time stamp conversions.
#include <gtest/gtest.h>

#include "rtp_test_util.h"

using namespace rtptest;
using rtp::FrameSpec;

namespace {

// Sets the three fields the tests share; an extension or single mode is added by the test before
// the packetizer is built.
FrameSpec Spec(int mtu, uint8_t pt, uint32_t ts) {
    FrameSpec s;
    s.mtu = mtu;
    s.payloadType = pt;
    s.timestamp = ts;
    return s;
}

// The expected value is ts × rate / 90000 in whole numbers: 100 × 8000 / 90000 is 8.9 and becomes
// 8. The one-hour row would expose an error that grows with the stream's age.
TEST(AudioTimestamp, ConversionTable) {
    struct Case {
        const char* name;
        uint64_t ts;
        int clockRate;
        // Selects the G.726 conversion, which takes no rate. The 32000 in that row must have no
        // effect: one second is still 8000 ticks.
        bool g726;
        int64_t expected;
    } cases[] = {
        {"pcmu_8k", 90000, 8000, false, 8000},
        {"aac_44k1_exact", 90000, 44100, false, 44100},
        {"aac_44k1_after_an_hour_still_exact", 90000ull * 3600, 44100, false, 44100ll * 3600},
        {"l16_22k05_fraction_of_a_second", 45000, 22050, false, 11025},
        {"l16_48k", 180, 48000, false, 96},
        {"g726_always_8k", 90000, 32000, true, 8000},
        {"division_truncates", 100, 8000, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.g726 ? rtp::G726Timestamp(c.ts) : rtp::AudioTimestamp(c.ts, c.clockRate),
                  c.expected);
    }
}

TEST(PlainAudioPacketizer, Pcmu160BytesIsOne172BytePacket) {
    std::vector<uint8_t> buf = Pattern(160);
    rtp::PlainAudioPacketizer p(Spec(1450, 0, 8000), buf.data(), int(buf.size()));
    PacketRun run = RunPacketizer(p);
    ASSERT_EQ(run.packets.size(), 1u);
    std::vector<uint8_t> wire = run.packets[0].wire();
    ASSERT_EQ(wire.size(), 172u);
    // The second 0x80 is the marker bit with payload type 0, and 0x1F40 is 8000. Sequence number
    // and SSRC are still zero at this stage, because they differ from viewer to viewer and are
    // filled in on delivery.
    EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + 12),
              (std::vector<uint8_t>{0x80, 0x80, 0, 0, 0, 0, 0x1F, 0x40, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(wire.begin() + 12, wire.end()), buf);
}

TEST(PlainAudioPacketizer, SplitsOversizedBuffers) {
    // Room per packet is the MTU less 12 header bytes, and less 4 more plus the extension's size
    // if there is one. So 1450 gives 1438, or 1430 with a 4-byte extension, while MTU 12, or 20
    // with that extension, leaves nothing and is refused.
    struct Case {
        int mtu, length, extSize, rc;
        std::vector<int> sizes;
    } cases[] = {
        {1450, 3000, 0, rtp::kOk, {1438, 1438, 124}}, {1450, 1438, 0, rtp::kOk, {1438}},
        {1450, 1438, 4, rtp::kOk, {1430, 8}},  // the extension room stays free in every packet
        {13, 5, 0, rtp::kOk, {1, 1, 1, 1, 1}},        {12, 5, 0, rtp::kErrInvalidArgument, {}},
        {20, 5, 4, rtp::kErrInvalidArgument, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mtu " << c.mtu << " length " << c.length);
        std::vector<uint8_t> buf = Pattern(size_t(c.length));
        std::vector<uint8_t> ext(4, 9);
        FrameSpec spec = Spec(c.mtu, 8, 1234);
        if (c.extSize) spec.ext = {ext.data(), c.extSize, 1};
        rtp::PlainAudioPacketizer p(spec, buf.data(), int(buf.size()));
        PacketRun run = RunPacketizer(p);
        ASSERT_EQ(run.rc, c.rc);
        EXPECT_EQ(run.payloadSizes(), c.sizes);
        for (size_t i = 0; i < run.packets.size(); ++i) {
            // The marker belongs on the last packet alone, and all packets of one buffer share its
            // time stamp.
            EXPECT_EQ(run.packets[i].marker(), i + 1 == run.packets.size());
            EXPECT_EQ(run.packets[i].timestamp(), 1234u);
        }
    }
}

TEST(AacPacketizer, AuHeaderSection) {
    std::vector<uint8_t> au = Pattern(300);
    rtp::AacPacketizer p(Spec(1450, 96, 44000), au.data(), int(au.size()));
    PacketRun run = RunPacketizer(p);
    ASSERT_EQ(run.packets.size(), 1u);
    const OutPacket& pk = run.packets[0];
    EXPECT_TRUE(pk.marker());
    // The first two bytes give the length of the AU headers in bits, 16. The header itself is the
    // size in 13 bits followed by 3 index bits: 300 << 3 = 0x0960.
    EXPECT_EQ(std::vector<uint8_t>(pk.head.begin() + 12, pk.head.end()),
              (std::vector<uint8_t>{0x00, 0x10, 0x09, 0x60}));
    EXPECT_EQ(pk.payload, au);
}

TEST(AacPacketizer, FragmentsTable) {
    // The 13-bit size field sets the upper limit: 8191 is the largest unit it can name, and 8192
    // is refused before any packet is made. Single mode fails a unit that would need a second
    // packet.
    struct Case {
        const char* name;
        int length;
        bool singleMode;
        int rc;
        std::vector<int> sizes;
    } cases[] = {
        {"split_2000", 2000, false, rtp::kOk, {1438, 562}},
        {"single_mode_refuses_split", 2000, true, rtp::kErrFailed, {}},
        {"largest_au", 8191, false, rtp::kOk, {1438, 1438, 1438, 1438, 1438, 1001}},
        {"au_size_field_overflow", 8192, false, rtp::kErrInvalidArgument, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> au = Pattern(size_t(c.length));
        FrameSpec spec = Spec(1450, 96, 77);
        spec.singleMode = c.singleMode;
        rtp::AacPacketizer p(spec, au.data(), int(au.size()));
        PacketRun run = RunPacketizer(p);
        ASSERT_EQ(run.rc, c.rc);
        EXPECT_EQ(run.payloadSizes(), c.sizes);
        for (size_t i = 0; i < run.packets.size(); ++i) {
            const OutPacket& pk = run.packets[i];
            // Reassembles the 13 bits from two bytes. For 2000 they are 0x3E and 0x80, and 62 × 32
            // + 16 = 2000.
            unsigned auSize = (unsigned(pk.head[14]) << 5) | (pk.head[15] >> 3);
            EXPECT_EQ(auSize, unsigned(c.length));  // the whole unit in every fragment
            EXPECT_EQ(pk.head[15] & 7, 0);
            EXPECT_EQ(pk.marker(), i + 1 == run.packets.size());
            EXPECT_EQ(pk.timestamp(), 77u);
        }
    }
}

}  // namespace
