// Byte-level tests of the H.264, MPEG-4, Motion JPEG and MPEG-2 TS packetizers.
#include <gtest/gtest.h>

#include "rtp_test_util.h"

using namespace rtptest;
using rtp::FrameSpec;

namespace {

FrameSpec Spec(int mtu, uint8_t pt = 96, uint32_t ts = 0x11223344) {
    FrameSpec s;
    s.mtu = mtu;
    s.payloadType = pt;
    s.timestamp = ts;
    return s;
}

// One NAL unit and the cut expected for it. A nalLength of -1 stands for a buffer with nothing but
// the start code. payloadSizes leaves out whatever the packetizer puts in the head: RTP header,
// extension and the two FU-A bytes.
struct H264Case {
    const char* name;
    int mtu;
    int nalLength;  // NAL unit without the start code
    uint8_t nalHeader;
    bool frameEnd;
    bool singleMode;
    int extSize;
    int rc;
    std::vector<int> payloadSizes;
};

class H264Table : public ::testing::TestWithParam<H264Case> {};

TEST_P(H264Table, CutsNalUnit) {
    const H264Case& c = GetParam();
    FrameSpec spec = Spec(c.mtu);
    spec.singleMode = c.singleMode;
    std::vector<uint8_t> ext = Pattern(size_t(c.extSize), 0x40);
    // The spec stores a pointer into ext, so ext has to live as long as the packetizer. With size
    // 0 the spec keeps its default and no extension is sent.
    if (c.extSize) spec.ext = {ext.data(), c.extSize, 0xABCD};
    // Nal writes the header into the first body byte, so it cannot build the case without a body.
    std::vector<uint8_t> buf =
        c.nalLength >= 0 ? Nal(c.nalLength, c.nalHeader) : std::vector<uint8_t>{0, 0, 0, 1};
    rtp::H264Packetizer p(spec, buf.data(), int(buf.size()), c.frameEnd);
    PacketRun run = RunPacketizer(p);
    // The refusals follow from the same sums. With MTU 14, nothing is left after 12 RTP and 2 FU-A
    // bytes. A 24-byte extension takes 28 bytes with its own header, and 40 - 14 - 28 is negative.
    // In single mode, 12 + 20 + 1430 = 1462 exceeds 1450 and fails, while the 1435-byte NAL unit,
    // 1439 bytes with its start code, is skipped.
    ASSERT_EQ(run.rc, c.rc);
    EXPECT_EQ(run.payloadSizes(), c.payloadSizes);
    // A skipped or refused frame has no packets, which the comparison with the empty size list has
    // already confirmed.
    if (run.rc != rtp::kOk) return;

    // The payload bytes put back together give the NAL unit (the FU-A header
    // bytes stand in for the dropped NAL header byte).
    std::vector<uint8_t> joined;
    for (auto& pk : run.packets) joined.insert(joined.end(), pk.payload.begin(), pk.payload.end());
    // Four bytes of start code are never sent. A fragmented unit also loses its header byte from
    // the payload, hence 5.
    std::vector<uint8_t> expected(buf.begin() + (run.packets.size() > 1 ? 5 : 4), buf.end());
    EXPECT_EQ(joined, expected);
    for (size_t i = 0; i < run.packets.size(); ++i) {
        const OutPacket& pk = run.packets[i];
        bool last = i + 1 == run.packets.size();
        EXPECT_LE(int(pk.wire().size()), c.mtu) << "packet " << i;
        // A NAL unit that does not end its frame leaves the marker clear even on its last packet.
        EXPECT_EQ(pk.marker(), last && c.frameEnd) << "packet " << i;
        // 0x80 is RTP version 2 alone and 0x90 adds the extension bit, which only the first packet
        // of the unit may carry.
        EXPECT_EQ(pk.head[0], (i == 0 && c.extSize) ? 0x90 : 0x80);
        EXPECT_EQ(pk.timestamp(), 0x11223344u);
    }
}

// A whole NAL unit may fill 1450 - 12 = 1438 bytes. One byte more forces fragments of 1450 - 14 =
// 1436, and since the NAL header byte is dropped, 1439 becomes 1436 + 2 and 4000 becomes 1436 +
// 1436 + 1127. A 5-byte extension is padded to 8 and has a 4-byte header, so the first fragment
// shrinks by 12 to 1424, and 2999 - 1424 - 1436 leaves 139.
INSTANTIATE_TEST_SUITE_P(
    Cases, H264Table,
    ::testing::Values(
        H264Case{"fits_exactly_1438", 1450, 1438, 0x65, true, false, 0, rtp::kOk, {1438}},
        H264Case{"one_over_1439", 1450, 1439, 0x65, true, false, 0, rtp::kOk, {1436, 2}},
        H264Case{"no_frame_end", 1450, 1439, 0x41, false, false, 0, rtp::kOk, {1436, 2}},
        H264Case{"three_fragments", 1450, 4000, 0x65, true, false, 0, rtp::kOk, {1436, 1436, 1127}},
        H264Case{"extension_shrinks_first_fragment",
                 1450,
                 3000,
                 0x65,
                 true,
                 false,
                 5,
                 rtp::kOk,
                 {1424, 1436, 139}},
        H264Case{"tiny_nal", 1450, 1, 0x09, true, false, 0, rtp::kOk, {1}},
        H264Case{"start_code_only", 1450, -1, 0, true, false, 0, rtp::kErrNalTooShort, {}},
        H264Case{"single_mode_fits", 1450, 1400, 0x41, true, true, 0, rtp::kOk, {1400}},
        H264Case{"single_mode_buffer_mtu_minus_11_skipped",
                 1450,
                 1435,
                 0x41,
                 true,
                 true,
                 0,
                 rtp::kSkip,
                 {}},
        H264Case{"single_mode_too_big_with_extension",
                 1450,
                 1430,
                 0x41,
                 true,
                 true,
                 16,
                 rtp::kErrFailed,
                 {}},
        H264Case{"mtu_without_room", 14, 100, 0x41, true, false, 0, rtp::kErrInvalidArgument, {}},
        H264Case{"extension_eats_first_fragment",
                 40,
                 100,
                 0x41,
                 true,
                 false,
                 24,
                 rtp::kErrInvalidArgument,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Header 0x65 splits into the importance bits 0x60 and type 5. The indicator keeps the former and
// puts in type 28 for FU-A, 0x60 | 0x1C = 0x7C. The second byte carries type 5 with the start bit
// in the first fragment (0x85), no bit in the middle (0x05) and the end bit in the last (0x45).
TEST(H264Packetizer, FuBytesOfIdrSlice) {
    std::vector<uint8_t> buf = Nal(3000, 0x65);
    rtp::H264Packetizer p(Spec(1450), buf.data(), int(buf.size()), true);
    PacketRun run = RunPacketizer(p);
    ASSERT_EQ(run.packets.size(), 3u);
    for (auto& pk : run.packets) EXPECT_EQ(pk.head[12], 0x7C);
    EXPECT_EQ(run.packets[0].head[13], 0x85);
    EXPECT_EQ(run.packets[1].head[13], 0x05);
    EXPECT_EQ(run.packets[2].head[13], 0x45);
}

TEST(H264Packetizer, SingleModeMessages) {
    std::vector<uint8_t> buf = Nal(2000, 0x41);
    FrameSpec spec = Spec(1450);
    spec.singleMode = true;
    // The tcp flag selects the wording of the note, which is compared to the letter, spelling and
    // line end included.
    spec.tcp = true;
    rtp::H264Packetizer skip(spec, buf.data(), int(buf.size()), true);
    PacketRun run = RunPacketizer(skip);
    ASSERT_EQ(run.notes.count, 1);
    EXPECT_STREQ(run.notes.text[0], "Nal Size Greater Than TCP MTU Size Ignor Frame. . .\n");

    // The large MTU rules out the other cause of a refusal: 8192 - 14 - 7244 would still leave 934
    // bytes for the first fragment, so only the assembly buffer's limit can stop this call.
    spec.mtu = 8192;
    spec.singleMode = false;
    std::vector<uint8_t> ext(7240, 1);
    spec.ext = {ext.data(), 7240, 1};
    std::vector<uint8_t> big = Nal(1300, 0x41);
    rtp::H264Packetizer refuse(spec, big.data(), int(big.size()), true);
    run = RunPacketizer(refuse);
    EXPECT_EQ(run.rc, rtp::kErrInvalidArgument);  // extension cannot fit the assembly buffer
}

TEST(HeaderExtension, FiveBytesPaddedToTwoWords) {
    std::vector<uint8_t> buf = Nal(3000, 0x65);
    std::vector<uint8_t> ext = {1, 2, 3, 4, 5};
    FrameSpec spec = Spec(1450);
    spec.ext = {ext.data(), 5, 0xBEDE};
    rtp::H264Packetizer p(spec, buf.data(), int(buf.size()), true);
    PacketRun run = RunPacketizer(p);
    ASSERT_GE(run.packets.size(), 2u);
    // Bytes 12 to 23 hold the extension: the 16-bit profile, the length in 32-bit words without
    // this first word, then five data bytes and three zeros. The FU-A indicator therefore moves
    // from offset 12 to 24.
    std::vector<uint8_t> block(run.packets[0].head.begin() + 12, run.packets[0].head.begin() + 24);
    EXPECT_EQ(block, (std::vector<uint8_t>{0xBE, 0xDE, 0, 2, 1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(run.packets[0].head[0], 0x90);
    EXPECT_EQ(run.packets[0].head[24], 0x7C);
    EXPECT_EQ(run.packets[1].head[0], 0x80);
    // Without an extension the head is back to 12 RTP bytes and 2 FU-A bytes.
    EXPECT_EQ(run.packets[1].head.size(), 14u);
}

// A payload is a whole number of 188-byte transport packets. With MTU 1450 there is room for 1438
// bytes, so 7 fit, giving 1316. With MTU 1330 and an 8-byte extension, 1330 - 12 - 12 = 1306 holds
// only 6, or 1128, and the seventh goes out alone. MTU 200 leaves exactly 188, which a 4-byte
// extension cuts to 180.
TEST(Mp2tPacketizer, WholeTransportPackets) {
    struct Case {
        int mtu, packets, extSize, rc;
        std::vector<int> sizes;
        std::vector<bool> markers;
    } cases[] = {
        {1450, 7, 0, rtp::kOk, {1316}, {true}},
        {1450, 14, 0, rtp::kOk, {1316, 1316}, {false, true}},
        {1450, 15, 0, rtp::kOk, {1316, 1316, 188}, {false, false, true}},
        // extension room is kept free in every packet of the call
        {1330, 7, 8, rtp::kOk, {1128, 188}, {false, true}},
        {200, 2, 0, rtp::kOk, {188, 188}, {false, true}},
        {200, 2, 4, rtp::kErrInvalidArgument, {}, {}},  // room below 188
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mtu " << c.mtu << " packets " << c.packets);
        std::vector<uint8_t> buf = Pattern(size_t(188 * c.packets));
        // Holds 8 bytes, the largest extSize in the table; a bigger case would need a bigger
        // buffer.
        std::vector<uint8_t> ext(8, 0xEE);
        FrameSpec spec = Spec(c.mtu, 33);
        if (c.extSize) spec.ext = {ext.data(), c.extSize, 7};
        rtp::Mp2tPacketizer p(spec, buf.data(), int(buf.size()));
        PacketRun run = RunPacketizer(p);
        ASSERT_EQ(run.rc, c.rc);
        EXPECT_EQ(run.payloadSizes(), c.sizes);
        for (size_t i = 0; i < run.packets.size(); ++i)
            EXPECT_EQ(run.packets[i].marker(), c.markers[i]);
    }
    // 569 bytes are three transport packets and five bytes over. The input is refused as a whole,
    // so the complete packets are not sent either.
    std::vector<uint8_t> partial = Pattern(188 * 3 + 5);
    rtp::Mp2tPacketizer p(Spec(1450, 33), partial.data(), int(partial.size()));
    EXPECT_EQ(RunPacketizer(p).rc, rtp::kErrInvalidArgument);
}

// Plain slicing with no header besides RTP: 3000 = 1438 + 1438 + 124, with the marker on the last
// slice only.
TEST(Mpeg4Packetizer, SlicesAndSingleMode) {
    std::vector<uint8_t> buf = Pattern(3000);
    rtp::Mpeg4Packetizer p(Spec(1450), buf.data(), int(buf.size()));
    PacketRun run = RunPacketizer(p);
    ASSERT_EQ(run.rc, rtp::kOk);
    EXPECT_EQ(run.payloadSizes(), (std::vector<int>{1438, 1438, 124}));
    EXPECT_FALSE(run.packets[1].marker());
    EXPECT_TRUE(run.packets[2].marker());

    // An oversized frame in single mode is an error here, with a note, whereas the H.264
    // packetizer skips an oversized NAL unit.
    FrameSpec single = Spec(1450);
    single.singleMode = true;
    rtp::Mpeg4Packetizer refused(single, buf.data(), int(buf.size()));
    run = RunPacketizer(refused);
    EXPECT_EQ(run.rc, rtp::kErrFailed);
    EXPECT_STREQ(run.notes.text[0],
                 "Single mode streaming is set so can not send packet more than MTU size\n");
}

TEST(Mpeg4Timestamp, NtpTimeToClock) {
    // The first argument is a 32.32 fixed-point NTP time, so bit 32 is one second and bit 31 half
    // a second: 1.5 * 90000 = 135000.
    EXPECT_EQ(rtp::Mpeg4Timestamp((1ull << 32) | (1ull << 31), 0, 90000), 135000);
    // With no NTP time the second argument counts, in milliseconds: 2000 ms at 90000 Hz is 180000.
    EXPECT_EQ(rtp::Mpeg4Timestamp(0, 2000, 90000), 180000);  // 0 means now
}

// ---- Motion JPEG ----

struct JpegRun {
    PacketRun run;
    rtp::JpegScanInfo scan;
};

// The packets own copies of their bytes, so they can still be read after the local image is gone.
// The scan result is fetched after the run because begin is called inside RunPacketizer.
JpegRun PacketizeJpeg(const JpegShape& shape, int mtu = 1450) {
    std::vector<uint8_t> img = MakeJpeg(shape);
    rtp::JpegPacketizer p(Spec(mtu, 26), img.data(), int(img.size()));
    JpegRun r;
    r.run = RunPacketizer(p);
    r.scan = p.scan();
    return r;
}

// The 3000 scan bytes go out in three packets. The first head is 12 RTP, 8 JPEG, 4 quantisation
// header and 128 table bytes, leaving 1298 for payload; later heads are 20 bytes, leaving 1430.
// The fragment offsets are therefore 0, 1298 and 2728, and the last packet carries 272 bytes.
TEST(JpegPacketizer, FourTwoZeroWithTwoTables) {
    JpegShape shape;
    JpegRun r = PacketizeJpeg(shape);
    ASSERT_EQ(r.run.rc, rtp::kOk);
    ASSERT_GE(r.run.packets.size(), 2u);
    const OutPacket& first = r.run.packets[0];
    // type 1, Q 128, 640/8, 480/8
    EXPECT_EQ(std::vector<uint8_t>(first.head.begin() + 12, first.head.begin() + 20),
              (std::vector<uint8_t>{0, 0, 0, 0, 1, 128, 80, 60}));
    // quantisation header: MBZ, precision 0, length 128, table 0 then table 1
    EXPECT_EQ(std::vector<uint8_t>(first.head.begin() + 20, first.head.begin() + 24),
              (std::vector<uint8_t>{0, 0, 0, 128}));
    EXPECT_EQ(first.head[24], 1);         // table 0 starts with 1
    EXPECT_EQ(first.head[24 + 64], 100);  // table 1 starts with 100
    EXPECT_EQ(first.head.size(), 24u + 128u);
    EXPECT_EQ(first.payload.size(), 1450u - 24 - 128);
    size_t offset = 0;
    for (size_t i = 0; i < r.run.packets.size(); ++i) {
        const OutPacket& pk = r.run.packets[i];
        // The fragment offset is the 24-bit number after the type-specific byte at 12. It counts
        // scan bytes only, so the tables in the first packet do not advance it.
        unsigned fragOffset =
            unsigned(pk.head[13]) << 16 | unsigned(pk.head[14]) << 8 | pk.head[15];
        EXPECT_EQ(fragOffset, offset) << "packet " << i;
        // The tables travel once per frame, in the packet with offset 0.
        if (i > 0) {
            EXPECT_EQ(pk.head.size(), 20u);
        }
        EXPECT_EQ(pk.marker(), i + 1 == r.run.packets.size());
        offset += pk.payload.size();
    }
    EXPECT_EQ(offset, size_t(shape.scanBytes));  // entropy-coded data through EOI
    EXPECT_EQ(r.run.packets.back().payload.back(), 0xD9);
}

// Sampling 0x22 gives type 1 and 0x21 gives type 0; a restart interval adds 64, hence 65. Sampling
// the packetizer does not know is not refused: its raw byte, here 0x11, becomes the type and a
// note is left. An image without tables also passes, with a table length of 0.
TEST(JpegPacketizer, HeaderFieldsTable) {
    struct Case {
        const char* name;
        JpegShape shape;
        uint8_t type;
        uint16_t qLength;
        const char* note;
    };
    JpegShape dri;
    dri.restartInterval = 32;
    JpegShape gray;
    gray.components = 1;
    JpegShape yuv422;
    yuv422.sampling = 0x21;
    JpegShape odd;
    odd.sampling = 0x11;
    JpegShape oneDqt;
    oneDqt.dqt = {{0x00, 0x01}};
    JpegShape noDqt;
    noDqt.dqt = {};
    Case cases[] = {
        {"restart_interval_32", dri, 65, 128, nullptr},
        {"one_component", gray, 0, 128, "Invalid Number of Image component\n"},
        {"four_two_two", yuv422, 0, 128, nullptr},
        {"unknown_sampling", odd, 0x11, 128, "Invalid Horizontal and VerticalSampling Factor\n"},
        {"two_tables_in_one_segment", oneDqt, 1, 128, nullptr},
        {"no_tables", noDqt, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegRun r = PacketizeJpeg(c.shape);
        ASSERT_EQ(r.run.rc, rtp::kOk);
        EXPECT_EQ(r.scan.type, c.type);
        EXPECT_EQ(r.scan.qLength, c.qLength);
        EXPECT_EQ(r.run.packets[0].head[16], c.type);
        if (c.note) {
            ASSERT_EQ(r.run.notes.count, 1);
            EXPECT_STREQ(r.run.notes.text[0], c.note);
        } else {
            // A null note means that the image must be accepted without any note at all.
            EXPECT_EQ(r.run.notes.count, 0);
        }
    }
}

TEST(JpegPacketizer, RestartHeaderInEveryPacket) {
    JpegShape shape;
    shape.restartInterval = 32;
    JpegRun r = PacketizeJpeg(shape);
    ASSERT_EQ(r.run.rc, rtp::kOk);
    ASSERT_GE(r.run.packets.size(), 2u);
    for (auto& pk : r.run.packets) {
        // The restart header sits right behind the JPEG header, ahead of the quantisation header:
        // the interval 32 as 0x0020, then 0xFFFF, which RFC 2435 uses when the packets are not
        // aligned to restart intervals.
        EXPECT_EQ(std::vector<uint8_t>(pk.head.begin() + 20, pk.head.begin() + 24),
                  (std::vector<uint8_t>{0x00, 0x20, 0xFF, 0xFF}));
    }
    // The four extra bytes come off each payload: 1294 in the first packet and 1426 in the second.
    EXPECT_EQ(r.run.packets[0].payload.size(), 1450u - 24 - 128 - 4);
    EXPECT_EQ(r.run.packets[1].payload.size(), 1450u - 20 - 4);
}

// RFC 2435 section 3.1.8: the quantisation header carries the table the
// luma component selects, then the one the chroma components select, however
// the image lays its DQT segments out.
TEST(JpegPacketizer, QuantisationTablesFollowComponents) {
    // The expected table bytes are spelled out per case. Since each id and precision has its own
    // values, a swapped, repeated or wrongly chosen table shows up in the comparison.
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> dqt;  // Pq/Tq bytes per segment
        uint8_t lumaTable;
        uint8_t chromaTable;
        uint8_t precision;
        uint16_t length;
        std::vector<uint8_t> luma;
        std::vector<uint8_t> chroma;
    };
    const std::vector<uint8_t> t0 = JpegTableValues(0x00);
    const std::vector<uint8_t> t1 = JpegTableValues(0x01);
    const std::vector<uint8_t> wide0 = JpegTableValues(0x10);
    const std::vector<uint8_t> wide1 = JpegTableValues(0x11);
    std::vector<uint8_t> t0Widened;
    // Widening puts a zero high byte before each value, so 64 bytes become 128 and the values stay
    // the same.
    for (uint8_t v : t0) t0Widened.insert(t0Widened.end(), {0, v});
    const Case cases[] = {
        // ffmpeg's mjpeg encoder: one table for all three components
        {"shared_table_ffmpeg", {{0x00}}, 0, 0, 0, 128, t0, t0},
        {"two_tables_in_one_segment", {{0x00, 0x01}}, 0, 1, 0, 128, t0, t1},
        {"two_segments_libjpeg", {{0x00}, {0x01}}, 0, 1, 0, 128, t0, t1},
        {"selectors_swapped", {{0x00, 0x01}}, 1, 0, 0, 128, t1, t0},
        {"tables_two_and_three",
         {{0x02, 0x03}},
         2,
         3,
         0,
         128,
         JpegTableValues(0x02),
         JpegTableValues(0x03)},
        {"chroma_table_in_later_segment",
         {{0x00}, {0x01, 0x02}},
         0,
         2,
         0,
         128,
         t0,
         JpegTableValues(0x02)},
        // a selected table that was never defined: ids 0 and 1 as before
        {"chroma_table_undefined_takes_id_1", {{0x00, 0x01}}, 0, 3, 0, 128, t0, t1},
        {"luma_table_undefined_takes_id_0", {{0x00, 0x01}}, 2, 1, 0, 128, t0, t1},
        {"nothing_for_chroma_stays_zero", {{0x00}}, 0, 3, 0, 128, t0, std::vector<uint8_t>(64, 0)},
        {"sixteen_bit_tables", {{0x10, 0x11}}, 0, 1, 1, 256, wide0, wide1},
        {"sixteen_bit_shared", {{0x10}}, 0, 0, 1, 256, wide0, wide0},
        // an 8-bit table next to a 16-bit one keeps its values
        {"mixed_precision_widens", {{0x00}, {0x11}}, 0, 1, 1, 256, t0Widened, wide1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegShape shape;
        shape.dqt = c.dqt;
        shape.lumaTable = c.lumaTable;
        shape.chromaTable = c.chromaTable;
        JpegRun r = PacketizeJpeg(shape);
        ASSERT_EQ(r.run.rc, rtp::kOk);
        const std::vector<uint8_t>& head = r.run.packets[0].head;
        // Checked before the head is sliced below. Two 8-bit tables make it 152 bytes and two
        // 16-bit tables 280, which leaves 1298 or 1170 bytes for the first payload.
        ASSERT_EQ(head.size(), 24u + c.length);
        // MBZ, precision, length (16 bits), then luma and chroma tables
        std::vector<uint8_t> expected = {0, c.precision, uint8_t(c.length >> 8), uint8_t(c.length)};
        expected.insert(expected.end(), c.luma.begin(), c.luma.end());
        expected.insert(expected.end(), c.chroma.begin(), c.chroma.end());
        EXPECT_EQ(std::vector<uint8_t>(head.begin() + 20, head.end()), expected);
        EXPECT_EQ(r.run.packets[0].payload.size(), 1450u - 24 - c.length);
    }
}

TEST(JpegPacketizer, RefusesBrokenImages) {
    std::vector<uint8_t> img = MakeJpeg(JpegShape{});
    // Cut before the scan data, inside the SOS segment, and inside SOF0.
    size_t sos = 0;
    // The filler stays below 200 and the scan ends in FF D9, so FF DA occurs only at the SOS
    // marker.
    for (size_t i = 0; i + 1 < img.size(); ++i) {
        if (img[i] == 0xFF && img[i + 1] == 0xDA) sos = i;
    }
    ASSERT_GT(sos, 0u);
    // Length 2 leaves just SOI. Length 30 ends in the first DQT segment, which begins at offset 20
    // after SOI and the 18-byte APP0. The SOS segment is 14 bytes with its marker, so the other
    // cuts split the marker, split the segment, and keep the segment but no scan data.
    std::vector<size_t> cuts = {2, 30, sos + 1, sos + 5, sos + 14};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        rtp::JpegPacketizer p(Spec(1450, 26), img.data(), int(cut));
        PacketRun run = RunPacketizer(p);
        EXPECT_EQ(run.rc, rtp::kErrInvalidArgument);
        EXPECT_TRUE(run.packets.empty());
        ASSERT_GE(run.notes.count, 1);
        // Earlier problems may have left notes of their own, so only the last one is compared.
        EXPECT_STREQ(run.notes.text[run.notes.count - 1], "Invalid MJPEG Buffer\n");
    }
    // With no 0xFF anywhere, the parser cannot find even a first marker.
    std::vector<uint8_t> noMarkers(500, 0x11);
    rtp::JpegPacketizer p(Spec(1450, 26), noMarkers.data(), int(noMarkers.size()));
    EXPECT_EQ(RunPacketizer(p).rc, rtp::kErrInvalidArgument);
}

// Every table of a DQT segment is read within the segment; what T.81 does not
// allow there is refused before any packet goes out. Bytes too few for a
// table at the segment's end are ignored, as ffmpeg's decoder ignores them.
TEST(JpegPacketizer, QuantisationSegmentBounds) {
    struct Case {
        const char* name;
        std::vector<uint8_t> pqTq;  // the one DQT segment's tables
        int lengthChange;           // added to the segment's length field
        int extraBytes;             // inserted after the tables
        int rc;
    };
    // Ids end at 3 and precision at 1. The tables 0x00 and 0x11 take 65 + 129 bytes, so the length
    // is 196 and reducing it by 1 leaves the second table a byte short. A lone 16-bit table has
    // length 131; taking off 64 leaves 67, just right for an 8-bit one. The last case adds 3 bytes
    // both to the length and to the data.
    const Case cases[] = {
        {"table_id_4", {0x04}, 0, 0, rtp::kErrInvalidArgument},
        {"precision_2", {0x20}, 0, 0, rtp::kErrInvalidArgument},
        {"second_table_crosses_segment_end", {0x00, 0x11}, -1, 0, rtp::kErrInvalidArgument},
        {"sixteen_bit_table_in_8_bit_room", {0x10}, -64, 0, rtp::kErrInvalidArgument},
        {"trailing_bytes_short_of_a_table", {0x00}, 3, 3, rtp::kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegShape shape;
        shape.dqt = {c.pqTq};
        // Luma and chroma share table 0, so the accepted case needs no second table.
        shape.chromaTable = 0;
        std::vector<uint8_t> img = MakeJpeg(shape);
        size_t dqt = 0;
        while (!(img[dqt] == 0xFF && img[dqt + 1] == 0xDB)) ++dqt;
        // A negative change becomes a large unsigned number, and the sum wraps round to the right
        // value: 196 - 1 gives 195.
        unsigned length = (unsigned(img[dqt + 2]) << 8 | img[dqt + 3]) + unsigned(c.lengthChange);
        img[dqt + 2] = uint8_t(length >> 8);
        img[dqt + 3] = uint8_t(length);
        size_t tablesEnd = dqt + 4;
        // The end is worked out from the tables really written, each with its Pq/Tq byte, because
        // the length field has just been altered.
        for (uint8_t t : c.pqTq) tablesEnd += 1 + JpegTableValues(t).size();
        img.insert(img.begin() + long(tablesEnd), size_t(c.extraBytes), 0x05);
        rtp::JpegPacketizer p(Spec(1450, 26), img.data(), int(img.size()));
        PacketRun run = RunPacketizer(p);
        ASSERT_EQ(run.rc, c.rc);
        if (c.rc == rtp::kOk) {
            std::vector<uint8_t> t0 = JpegTableValues(0x00);
            // The first table starts behind the 24 header bytes. Finding it unchanged shows that
            // the three trailing bytes did not disturb it.
            EXPECT_EQ(std::vector<uint8_t>(run.packets[0].head.begin() + 24,
                                           run.packets[0].head.begin() + 24 + 64),
                      t0);
        } else {
            EXPECT_TRUE(run.packets.empty());
            ASSERT_GE(run.notes.count, 1);
            EXPECT_STREQ(run.notes.text[run.notes.count - 1], "Invalid MJPEG Buffer\n");
        }
    }
}

// The first packet needs 24 + 128 = 152 bytes before any scan data, more than the MTU of 150, so
// begin refuses the image.
TEST(JpegPacketizer, MtuTooSmallForTables) {
    JpegRun r = PacketizeJpeg(JpegShape{}, 150);
    EXPECT_EQ(r.run.rc, rtp::kErrInvalidArgument);
}

}  // namespace
