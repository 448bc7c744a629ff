// Byte-level tests of the H.265 packetizers: single NAL unit packets,
// fragmentation units and aggregation packets.
#include <gtest/gtest.h>

#include "rtp_h265_depacketize.h"
#include "rtp_test_util.h"

using namespace rtptest;
using rtp::FrameSpec;

namespace {

using Bytes = std::vector<uint8_t>;

// Parameter sets of a 320x240 Main profile clip from libx265 (level 2,
// Main tier), NAL header included.
const Bytes kVps = {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00,
                    0x90, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x3c, 0x95, 0x98, 0x09};
const Bytes kSps = {0x42, 0x01, 0x01, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00,
                    0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x3c, 0xa0, 0x0a, 0x08, 0x0f,
                    0x16, 0x59, 0x59, 0xa4, 0x93, 0x2b, 0xc0, 0x5a, 0x02, 0x00, 0x00,
                    0x03, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x32, 0x10};
const Bytes kPps = {0x44, 0x01, 0xc1, 0x72, 0xb4, 0x62, 0x40};

// RTP header of the first packet: no marker, payload type 96, time stamp
// 0x11223344; sequence number and SSRC are written at delivery.
const Bytes kRtpHeader = {0x80, 0x60, 0, 0, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0};

// Payload type and time stamp must agree with kRtpHeader (96 is its 0x60) and with the time stamp
// CheckRun expects; a test that changes them here cannot use either as it stands.
FrameSpec Spec(int mtu) {
    FrameSpec s;
    s.mtu = mtu;
    s.payloadType = 96;
    s.timestamp = 0x11223344;
    return s;
}

// The packetizers are given buffers that begin with a 4-byte start code. It never goes on the
// wire, which is why the tests compare from begin() + 4.
Bytes WithStartCode(const Bytes& nal) {
    Bytes v = {0, 0, 0, 1};
    v.insert(v.end(), nal.begin(), nal.end());
    return v;
}

// Joins byte strings in order, so that an expected packet can be written as its header, payload
// header and body parts.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Checks every packet of a run against the MTU, the promised head room, the
// marker rule and the extension rule; returns what a receiver rebuilds.
H265Received CheckRun(const PacketRun& run, int mtu, bool frameEnd, bool ext) {
    // EXPECT is used throughout because gtest's ASSERT macros return void and cannot stand in a
    // function with a result. A bad packet is therefore reported and the rest are still checked.
    for (size_t i = 0; i < run.packets.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "packet " << i);
        const OutPacket& pk = run.packets[i];
        const bool last = i + 1 == run.packets.size();
        EXPECT_LE(int(pk.wire().size()), mtu);
        // The head is what the packetizer writes itself; the rest of the packet is the payload. A
        // head larger than the room announced for it would not fit in front of the payload.
        EXPECT_LE(int(pk.head.size()), pk.headRoom);
        EXPECT_EQ(pk.marker(), last && frameEnd);
        // The whole byte is compared: version 2 alone is 0x80, and the extension bit makes it
        // 0x90. Padding or a CSRC count would fail here as well.
        EXPECT_EQ(pk.head[0], (i == 0 && ext) ? 0x90 : 0x80);
        EXPECT_EQ(pk.timestamp(), 0x11223344u);
    }
    // The receiver sees only wire bytes, so this also checks the fragment and aggregate rules that
    // the loop above knows nothing about.
    H265Received r = DepacketizeH265(WirePackets(run));
    EXPECT_EQ(r.error, "");
    return r;
}

// ---- one NAL unit per call ----

struct H265Case {
    const char* name;
    int mtu;
    int nalLength;  // NAL unit without the start code; -1: start code alone
    // The two NAL header bytes: F, type and the top bit of LayerId in the first, the rest of
    // LayerId and TID in the second.
    uint8_t header0, header1;
    bool frameEnd;
    bool singleMode;
    // Bytes of extension data before padding; 0 sends no extension. The block on the wire is 4
    // bytes of header plus the data rounded up to 4, so 5 takes 12 bytes.
    int extSize;
    int rc;
    // Bytes after the head of each packet. For fragments this leaves out the 2-byte NAL header,
    // which travels in the head; a single NAL unit packet counts it. Empty when nothing may be
    // sent.
    std::vector<int> payloadSizes;
};

class H265Table : public ::testing::TestWithParam<H265Case> {};

// Runs one row twice over: first the result code and the cut sizes, then, if packets were sent,
// the way back through the receiver to the original unit.
TEST_P(H265Table, CutsNalUnit) {
    const H265Case& c = GetParam();
    FrameSpec spec = Spec(c.mtu);
    spec.singleMode = c.singleMode;
    Bytes ext = Pattern(size_t(c.extSize), 0x40);
    // The spec points into ext, so ext has to live until the packetizer has run.
    if (c.extSize) spec.ext = {ext.data(), c.extSize, 0xABCD};
    Bytes buf = c.nalLength >= 0 ? Nal265(c.nalLength, c.header0, c.header1) : Bytes{0, 0, 0, 1};
    rtp::H265Packetizer p(spec, buf.data(), int(buf.size()), c.frameEnd);
    PacketRun run = RunPacketizer(p);
    ASSERT_EQ(run.rc, c.rc);
    EXPECT_EQ(run.payloadSizes(), c.payloadSizes);
    // A refused or skipped unit has no packets, which the size comparison has just shown, so there
    // is nothing to rebuild.
    if (run.rc != rtp::kOk) return;
    H265Received r = CheckRun(run, c.mtu, c.frameEnd, c.extSize > 0);
    ASSERT_EQ(r.nals.size(), 1u);
    EXPECT_EQ(r.nals[0], Bytes(buf.begin() + 4, buf.end()));
}

// Each row sits on or next to a limit. A fragment has 12 + 2 + 1 = 15 bytes of head, so MTU 1450
// leaves 1435: 4000 bytes lose the 2-byte header and go as 1435 + 1435 + 1128. In single mode the
// size that decides a skip includes the start code: 1434 + 4 = 1438 is sent, 1435 + 4 = 1439 is
// skipped. With 16 extension bytes only 1450 - 12 - 20 = 1418 are left, so a unit of 1430 passes
// the skip test but fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, H265Table,
    ::testing::Values(
        // 1450 - 12: the largest single NAL unit packet
        H265Case{"fits_exactly_1438", 1450, 1438, 0x26, 0x01, true, false, 0, rtp::kOk, {1438}},
        // the 2-byte NAL header is dropped, 1450 - 15 bytes go first
        H265Case{"one_over_1439", 1450, 1439, 0x26, 0x01, true, false, 0, rtp::kOk, {1435, 2}},
        H265Case{"no_frame_end", 1450, 1439, 0x02, 0x01, false, false, 0, rtp::kOk, {1435, 2}},
        H265Case{"three_fragments",
                 1450,
                 4000,
                 0x26,
                 0x01,
                 true,
                 false,
                 0,
                 rtp::kOk,
                 {1435, 1435, 1128}},
        H265Case{"extension_shrinks_first_fragment",
                 1450,
                 3000,
                 0x26,
                 0x01,
                 true,
                 false,
                 5,
                 rtp::kOk,
                 {1423, 1435, 140}},
        H265Case{
            "extension_fits_exactly", 1450, 1426, 0x26, 0x01, true, false, 5, rtp::kOk, {1426}},
        H265Case{"extension_one_over", 1450, 1427, 0x26, 0x01, true, false, 5, rtp::kOk, {1423, 2}},
        H265Case{"header_only", 1450, 2, 0x4E, 0x01, true, false, 0, rtp::kOk, {2}},
        H265Case{"half_a_header", 1450, 1, 0x26, 0, true, false, 0, rtp::kErrNalTooShort, {}},
        // types 48 to 50 are the payload format's packets; 51 is free
        H265Case{
            "type_48_refused", 1450, 100, 0x60, 0x01, true, false, 0, rtp::kErrInvalidArgument, {}},
        H265Case{"type_49_refused",
                 1450,
                 3000,
                 0x62,
                 0x01,
                 true,
                 false,
                 0,
                 rtp::kErrInvalidArgument,
                 {}},
        H265Case{
            "type_50_refused", 1450, 100, 0x64, 0x01, true, false, 0, rtp::kErrInvalidArgument, {}},
        H265Case{"type_51_sent", 1450, 100, 0x66, 0x01, true, false, 0, rtp::kOk, {100}},
        H265Case{"start_code_only", 1450, -1, 0, 0, true, false, 0, rtp::kErrNalTooShort, {}},
        // smallest MTU that fragments: one byte per fragment
        H265Case{"one_byte_fragments", 16, 5, 0x26, 0x01, true, false, 0, rtp::kOk, {1, 1, 1}},
        H265Case{"single_mode_fits", 1450, 1400, 0x02, 0x01, true, true, 0, rtp::kOk, {1400}},
        H265Case{"single_mode_buffer_mtu_minus_12_sent",
                 1450,
                 1434,
                 0x02,
                 0x01,
                 true,
                 true,
                 0,
                 rtp::kOk,
                 {1434}},
        H265Case{"single_mode_buffer_mtu_minus_11_skipped",
                 1450,
                 1435,
                 0x02,
                 0x01,
                 true,
                 true,
                 0,
                 rtp::kSkip,
                 {}},
        H265Case{"single_mode_too_big_with_extension",
                 1450,
                 1430,
                 0x02,
                 0x01,
                 true,
                 true,
                 16,
                 rtp::kErrFailed,
                 {}},
        H265Case{"mtu_without_fragment_room",
                 15,
                 100,
                 0x02,
                 0x01,
                 true,
                 false,
                 0,
                 rtp::kErrInvalidArgument,
                 {}},
        H265Case{"extension_eats_first_fragment",
                 40,
                 100,
                 0x02,
                 0x01,
                 true,
                 false,
                 24,
                 rtp::kErrInvalidArgument,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The payload header keeps F, LayerId and TID of the NAL unit with type 49;
// the FU header carries S, E and the unit's type.
TEST(H265Packetizer, FuHeadersCarryNalHeader) {
    // Expected bytes for one NAL header. For 0x26 the type is 19, or 0x13: the start adds 0x80 for
    // 0x93, the middle is 0x13 and the end adds 0x40 for 0x53. The payload header keeps mask 0x81
    // of the first byte and puts in type 49 as 0x62, so 0x83 becomes 0xE3.
    struct Case {
        const char* name;
        uint8_t header0, header1;
        Bytes payloadHeader;
        uint8_t fuStart, fuMiddle, fuEnd;
    } cases[] = {
        {"vps", 0x40, 0x01, {0x62, 0x01}, 0xA0, 0x20, 0x60},
        {"idr_w_radl", 0x26, 0x01, {0x62, 0x01}, 0x93, 0x13, 0x53},
        {"cra", 0x2A, 0x01, {0x62, 0x01}, 0x95, 0x15, 0x55},
        // TRAIL_R, LayerId 5, TID 3
        {"layer_5_tid_3", 0x02, 0x2B, {0x62, 0x2B}, 0x81, 0x01, 0x41},
        // TRAIL_R with F set, LayerId 33 (its top bit in the first byte), TID 7
        {"f_bit_layer_33_tid_7", 0x83, 0x0F, {0xE3, 0x0F}, 0x81, 0x01, 0x41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 2998 bytes after the NAL header make 1435 + 1435 + 128, which gives exactly one start,
        // one middle and one end fragment.
        Bytes buf = Nal265(3000, c.header0, c.header1);
        rtp::H265Packetizer p(Spec(1450), buf.data(), int(buf.size()), true);
        PacketRun run = RunPacketizer(p);
        ASSERT_EQ(run.packets.size(), 3u);
        const uint8_t fu[] = {c.fuStart, c.fuMiddle, c.fuEnd};
        for (size_t i = 0; i < 3; ++i) {
            const Bytes& head = run.packets[i].head;
            // 12 bytes of RTP header, 2 of payload header and 1 of FU header; this must hold
            // before the bytes at 12 to 14 are read.
            ASSERT_EQ(head.size(), 15u);
            EXPECT_EQ(Bytes(head.begin() + 12, head.begin() + 14), c.payloadHeader);
            EXPECT_EQ(head[14], fu[i]);
        }
        // The receiver puts the NAL header together from the payload and FU headers, so the
        // comparison below proves that no bit of it was lost in the split.
        H265Received r = CheckRun(run, 1450, true, false);
        ASSERT_EQ(r.nals.size(), 1u);
        EXPECT_EQ(r.nals[0], Bytes(buf.begin() + 4, buf.end()));
    }
}

TEST(H265Packetizer, FragmentWireBytes) {
    // IDR_W_RADL, TID 1, 16 body bytes, MTU 24: 9 and 7 bytes per fragment.
    Bytes body;
    for (uint8_t b = 0xB0; b <= 0xBF; ++b) body.push_back(b);
    Bytes buf = WithStartCode(Cat({{0x26, 0x01}, body}));
    rtp::H265Packetizer p(Spec(24), buf.data(), int(buf.size()), true);
    PacketRun run = RunPacketizer(p);
    ASSERT_EQ(run.rc, rtp::kOk);
    ASSERT_EQ(run.packets.size(), 2u);
    // The NAL header 0x26 0x01 does not appear as such: 0x62 0x01 carries everything but the type,
    // and 0x93 is the start bit with type 19. The fragment then begins at the first body byte.
    EXPECT_EQ(run.packets[0].wire(),
              Cat({kRtpHeader, {0x62, 0x01, 0x93}, Bytes(body.begin(), body.begin() + 9)}));
    Bytes markedHeader = kRtpHeader;
    // The marker is the top bit of the second byte, 0x60 | 0x80. It belongs on the last fragment
    // alone, since this unit ends the frame.
    markedHeader[1] = 0xE0;
    EXPECT_EQ(run.packets[1].wire(),
              Cat({markedHeader, {0x62, 0x01, 0x53}, Bytes(body.begin() + 9, body.end())}));
}

TEST(H265Packetizer, ParameterSetsGoAsSinglePackets) {
    for (const Bytes* nal : {&kVps, &kSps, &kPps}) {
        SCOPED_TRACE(int((*nal)[0] >> 1));
        Bytes buf = WithStartCode(*nal);
        // The frame does not end here, as a picture would follow the parameter sets. The marker
        // therefore stays clear and kRtpHeader matches unchanged.
        rtp::H265Packetizer p(Spec(1450), buf.data(), int(buf.size()), false);
        PacketRun run = RunPacketizer(p);
        ASSERT_EQ(run.rc, rtp::kOk);
        ASSERT_EQ(run.packets.size(), 1u);
        EXPECT_EQ(run.packets[0].wire(), Cat({kRtpHeader, *nal}));
    }
}

TEST(H265Packetizer, HeaderExtensionInFirstPacketOnly) {
    Bytes buf = Nal265(3000, 0x26, 0x01);
    Bytes ext = {1, 2, 3, 4, 5};
    FrameSpec spec = Spec(1450);
    spec.ext = {ext.data(), 5, 0xBEDE};
    rtp::H265Packetizer p(spec, buf.data(), int(buf.size()), true);
    PacketRun run = RunPacketizer(p);
    ASSERT_EQ(run.packets.size(), 3u);
    const Bytes& first = run.packets[0].head;
    // RTP header, extension block and fragment headers. Five data bytes are padded to eight, and
    // the 4-byte extension header brings the block to 12.
    ASSERT_EQ(first.size(), 12u + 12u + 3u);
    EXPECT_EQ(first[0], 0x90);
    // The id comes first, then the length in 32-bit words without the extension header (2), the
    // five data bytes, three zero bytes of padding and last the fragment headers.
    EXPECT_EQ(Bytes(first.begin() + 12, first.end()),
              (Bytes{0xBE, 0xDE, 0, 2, 1, 2, 3, 4, 5, 0, 0, 0, 0x62, 0x01, 0x93}));
    // Later fragments have neither the extension bit nor its block, so their heads are back to 15
    // bytes.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(run.packets[i].head[0], 0x80);
        EXPECT_EQ(run.packets[i].head.size(), 15u);
    }
}

// The two ways single mode turns down a unit differ in result and kind of message: too large by
// itself is a skip with an info note, too large only because of the extension is an error.
TEST(H265Packetizer, SingleModeMessages) {
    Bytes big = Nal265(2000, 0x02, 0x01);
    FrameSpec spec = Spec(1450);
    spec.singleMode = true;
    // The transport shows in the text of the skip note alone here: TCP in this test, UDP in
    // SingleModeSkipsLargeUnits.
    spec.tcp = true;
    rtp::H265Packetizer skip(spec, big.data(), int(big.size()), true);
    PacketRun run = RunPacketizer(skip);
    EXPECT_EQ(run.rc, rtp::kSkip);
    ASSERT_EQ(run.notes.count, 1);
    EXPECT_EQ(run.notes.kind[0], rtp::Notes::kInfo);
    EXPECT_STREQ(run.notes.text[0], "Nal Size Greater Than TCP MTU Size Ignor Frame. . .\n");

    Bytes ext(16, 7);
    spec.ext = {ext.data(), 16, 1};
    spec.tcp = false;
    // With its start code the unit is 1434 bytes, within the skip limit of 1438, so it gets as far
    // as the room check. The extension takes 4 + 16 bytes, leaving the 1418 that the message
    // reports.
    Bytes near = Nal265(1430, 0x02, 0x01);
    rtp::H265Packetizer refuse(spec, near.data(), int(near.size()), true);
    run = RunPacketizer(refuse);
    EXPECT_EQ(run.rc, rtp::kErrFailed);
    ASSERT_EQ(run.notes.count, 1);
    EXPECT_EQ(run.notes.kind[0], rtp::Notes::kError);
    EXPECT_STREQ(run.notes.text[0],
                 "Single mode streaming is set so can not send packet(1430) more than MTU "
                 "size(1450), payload = 1418\n");
}

TEST(H265Packetizer, PayloadFormatTypeMessage) {
    // 0x62 is type 49. At 100 bytes the unit would fit in a single packet, so the refusal comes
    // from the type and not from any need to fragment. A receiver would take such a packet for a
    // fragment.
    Bytes buf = Nal265(100, 0x62, 0x01);
    rtp::H265Packetizer p(Spec(1450), buf.data(), int(buf.size()), true);
    PacketRun run = RunPacketizer(p);
    EXPECT_EQ(run.rc, rtp::kErrInvalidArgument);
    ASSERT_EQ(run.notes.count, 1);
    EXPECT_EQ(run.notes.kind[0], rtp::Notes::kError);
    EXPECT_STREQ(run.notes.text[0], "H.265 NAL unit type 49 is the payload format's own\n");
}

// ---- several NAL units of one access unit per call ----

struct AccessUnit {
    std::vector<Bytes> buffers;  // each behind its start code
    // Holds raw pointers into buffers, so the object must outlive the packetizer that reads it.
    // The list of a copy would still point at the buffers of its source.
    std::vector<rtp::NalUnitBuffer> list;
    explicit AccessUnit(std::initializer_list<Bytes> nals) {
        // All buffers are in place before the first pointer is taken.
        for (const Bytes& n : nals) buffers.push_back(WithStartCode(n));
        for (const Bytes& b : buffers) list.push_back({b.data(), int(b.size())});
    }
    // The units as a receiver should return them, without start codes and in the order given.
    std::vector<Bytes> nals() const {
        std::vector<Bytes> out;
        for (const Bytes& b : buffers) out.emplace_back(b.begin() + 4, b.end());
        return out;
    }
};

// A unit without its start code, as AccessUnit adds one itself.
Bytes Body(int length, uint8_t header0, uint8_t header1) {
    Bytes v = Nal265(length, header0, header1);
    return Bytes(v.begin() + 4, v.end());
}

PacketRun RunAccessUnit(const AccessUnit& au, const FrameSpec& spec, bool frameEnd,
                        bool aggregate) {
    rtp::H265AccessUnitPacketizer p(spec, au.list.data(), int(au.list.size()), frameEnd, aggregate);
    return RunPacketizer(p);
}

// Large enough to need three fragments at MTU 1450, which gives the tables a fragmented unit to
// place before or after small ones.
const Bytes kIdr = Body(3000, 0x26, 0x01);

// Checks which units share a packet by the payload header types alone: 48 is an aggregate, 49 a
// fragment, and other values are single units under their own type. A unit costs its length plus a
// 2-byte size field, so with three units of 10 bytes the limit is 12 + 2 + 3 * 12 = 50; at MTU 49
// the third goes out alone as type 1.
TEST(H265AccessUnit, AggregationTable) {
    const Bytes small1 = Body(10, 0x02, 0x01);
    const Bytes small2 = Body(10, 0x02, 0x01);
    const Bytes small3 = Body(10, 0x02, 0x01);
    const Bytes sei = Body(20, 0x50, 0x01);  // suffix SEI
    struct Case {
        const char* name;
        AccessUnit au;
        int mtu;
        bool aggregate;
        bool singleMode;
        int extSize;
        std::vector<int> types;  // payload header type of each packet
    } cases[] = {
        {"off_by_default_parameter_sets_alone",
         AccessUnit{kVps, kSps, kPps, kIdr},
         1450,
         false,
         false,
         0,
         {32, 33, 34, 49, 49, 49}},
        {"parameter_sets_aggregated_before_fragments",
         AccessUnit{kVps, kSps, kPps, kIdr},
         1450,
         true,
         false,
         0,
         {48, 49, 49, 49}},
        {"whole_access_unit_in_one_packet",
         AccessUnit{kVps, kSps, kPps, Body(100, 0x26, 0x01)},
         1450,
         true,
         false,
         0,
         {48}},
        {"aggregation_after_fragments",
         AccessUnit{kVps, kSps, kIdr, sei, small1},
         1450,
         true,
         false,
         0,
         {48, 49, 49, 49, 48}},
        // the aggregate's leading part is larger than a fragment's: the
        // room promised before it must cover it
        {"large_aggregate_after_fragments",
         AccessUnit{kIdr, Body(400, 0x02, 0x01), Body(400, 0x02, 0x01)},
         1450,
         true,
         false,
         0,
         {49, 49, 49, 48}},
        {"one_unit_is_no_aggregate", AccessUnit{kVps}, 1450, true, false, 0, {32}},
        // 12 + 2 + (2 + 10) + (2 + 10)
        {"aggregate_fits_mtu_exactly", AccessUnit{small1, small2}, 38, true, false, 0, {48}},
        {"aggregate_one_byte_over", AccessUnit{small1, small2}, 37, true, false, 0, {1, 1}},
        {"third_unit_one_byte_over",
         AccessUnit{small1, small2, small3},
         49,
         true,
         false,
         0,
         {48, 1}},
        {"third_unit_fits", AccessUnit{small1, small2, small3}, 50, true, false, 0, {48}},
        // the extension block (12 bytes) comes out of the first packet's room
        {"extension_fits_aggregate", AccessUnit{small1, small2}, 50, true, false, 5, {48}},
        {"extension_one_byte_over", AccessUnit{small1, small2}, 49, true, false, 5, {1, 1}},
        {"single_mode_aggregates_nothing",
         AccessUnit{kVps, kSps, kPps},
         1450,
         true,
         true,
         0,
         {32, 33, 34}},
        // the copied units stay within the assembly buffer; the last one
        // is the payload and may be large
        {"large_first_unit_not_copied",
         AccessUnit{Body(7300, 0x02, 0x01), small1},
         9000,
         true,
         false,
         0,
         {1, 1}},
        {"large_last_unit_left_in_place",
         AccessUnit{small1, Body(7300, 0x02, 0x01)},
         9000,
         true,
         false,
         0,
         {48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameSpec spec = Spec(c.mtu);
        spec.singleMode = c.singleMode;
        Bytes ext = Pattern(size_t(c.extSize), 0x40);
        if (c.extSize) spec.ext = {ext.data(), c.extSize, 0xABCD};
        // Grouping must not depend on whether the frame ends; just the marker on the last packet
        // changes, and CheckRun looks at that.
        for (bool frameEnd : {true, false}) {
            PacketRun run = RunAccessUnit(c.au, spec, frameEnd, c.aggregate);
            ASSERT_EQ(run.rc, rtp::kOk);
            H265Received r = CheckRun(run, c.mtu, frameEnd, c.extSize > 0);
            EXPECT_EQ(r.packetTypes, c.types);
            // Types alone would not show a lost or reordered unit, so the rebuilt list must equal
            // the input in content and order.
            EXPECT_EQ(r.nals, c.au.nals());
        }
    }
}

TEST(H265AccessUnit, AggregateWireBytes) {
    AccessUnit au{kVps, kSps, kPps, kIdr};
    PacketRun run = RunAccessUnit(au, Spec(1450), true, true);
    ASSERT_EQ(run.rc, rtp::kOk);
    ASSERT_EQ(run.packets.size(), 4u);
    // payload header type 48, LayerId 0, TID 1, then each unit behind its
    // 16-bit size; the PPS, last, stays in the caller's buffer
    const OutPacket& ap = run.packets[0];
    // 0x60 is type 48 shifted left by one. The sizes are those of the NAL units without start
    // codes: 0x18 is 24 bytes for the VPS, 0x2A is 42 for the SPS and 0x07 is 7 for the PPS.
    EXPECT_EQ(ap.head,
              Cat({kRtpHeader, {0x60, 0x01, 0x00, 0x18}, kVps, {0x00, 0x2A}, kSps, {0x00, 0x07}}));
    EXPECT_EQ(ap.payload, kPps);
    // The fragments of the IDR unit start afresh after the aggregate, with the start bit set and
    // type 19.
    EXPECT_EQ(Bytes(run.packets[1].head.begin() + 12, run.packets[1].head.end()),
              (Bytes{0x62, 0x01, 0x93}));
}

// F is the OR of the units' F bits, LayerId and TID the lowest of theirs.
TEST(H265AccessUnit, AggregatePayloadHeader) {
    // Worked from the header bytes: 0x02 0x2B is LayerId 5 and TID 3, 0x83 0x0F is F set, LayerId
    // 33 and TID 7. Together they give F set, LayerId 5 and TID 3, or 0xE0 0x2B. When all units
    // are in layer 33 its top bit stays in the first byte, which makes 0x61.
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, uint8_t>> headers;
        Bytes payloadHeader;
    } cases[] = {
        {"vps_and_layer_5", {{0x40, 0x01}, {0x02, 0x2B}}, {0x60, 0x01}},
        {"f_bit_from_second_unit", {{0x02, 0x2B}, {0x83, 0x0F}}, {0xE0, 0x2B}},
        {"layer_33_lowest_tid_6", {{0x03, 0x0F}, {0x03, 0x0E}, {0x03, 0x0F}}, {0x61, 0x0E}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> buffers;
        std::vector<rtp::NalUnitBuffer> list;
        for (auto [h0, h1] : c.headers) buffers.push_back(Nal265(10, h0, h1));
        for (const Bytes& b : buffers) list.push_back({b.data(), int(b.size())});
        rtp::H265AccessUnitPacketizer p(Spec(1450), list.data(), int(list.size()), true, true);
        PacketRun run = RunPacketizer(p);
        // One packet shows that the units were in fact aggregated; otherwise the bytes compared
        // below would be the header of a single unit.
        ASSERT_EQ(run.packets.size(), 1u);
        EXPECT_EQ(Bytes(run.packets[0].head.begin() + 12, run.packets[0].head.begin() + 14),
                  c.payloadHeader);
        EXPECT_EQ(DepacketizeH265(WirePackets(run)).error, "");
    }
}

// A bad unit anywhere in the list must be found before sending starts, so that a receiver never
// gets part of an access unit from a call that failed. The first row puts it last, behind two good
// units.
TEST(H265AccessUnit, RefusesBeforeAnyPacket) {
    Bytes ext(16, 7);
    FrameSpec withExt = Spec(1450);
    withExt.ext = {ext.data(), 16, 1};
    FrameSpec singleWithExt = withExt;
    singleWithExt.singleMode = true;
    struct Case {
        const char* name;
        AccessUnit au;
        FrameSpec spec;
        int rc;
    } cases[] = {
        {"half_a_header_last", AccessUnit{kVps, kSps, Bytes{0x26}}, Spec(1450),
         rtp::kErrNalTooShort},
        {"empty_unit_first", AccessUnit{Bytes{}, kVps}, Spec(1450), rtp::kErrNalTooShort},
        // the extension goes with the first unit only: 1430 fits after it
        {"single_mode_too_big_first", AccessUnit{Body(1430, 0x02, 0x01), kVps}, singleWithExt,
         rtp::kErrFailed},
        {"mtu_without_fragment_room", AccessUnit{kVps, kIdr}, Spec(15), rtp::kErrInvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings must refuse alike, since the checks cover the units themselves and not how
        // they are grouped.
        for (bool aggregate : {false, true}) {
            PacketRun run = RunAccessUnit(c.au, c.spec, true, aggregate);
            EXPECT_EQ(run.rc, c.rc);
            EXPECT_TRUE(run.packets.empty());
        }
    }
    // The same 1430-byte unit that fails in first place passes in second: the VPS packet carries
    // the extension, and without it a single packet has room for 1438.
    AccessUnit afterFirst{kVps, Body(1430, 0x02, 0x01)};
    PacketRun run = RunAccessUnit(afterFirst, singleWithExt, true, false);
    EXPECT_EQ(run.rc, rtp::kOk);
    EXPECT_EQ(run.payloadSizes(), (std::vector<int>{24, 1430}));

    // An empty list is an invalid argument, not a skip or a success without packets.
    rtp::H265AccessUnitPacketizer none(Spec(1450), nullptr, 0, true);
    EXPECT_EQ(RunPacketizer(none).rc, rtp::kErrInvalidArgument);
}

// A unit that single mode skips loses nothing else: the marker moves to the
// last packet sent, and a call whose units are all skipped sends nothing.
TEST(H265AccessUnit, SingleModeSkipsLargeUnits) {
    FrameSpec spec = Spec(1450);
    spec.singleMode = true;
    AccessUnit au{kVps, Body(2000, 0x26, 0x01)};
    // Aggregation is asked for, yet the VPS goes out as a plain single packet.
    PacketRun run = RunAccessUnit(au, spec, true, true);
    ASSERT_EQ(run.rc, rtp::kOk);
    ASSERT_EQ(run.packets.size(), 1u);
    // The skipped unit was the last in the list, so a marker tied to list position would be lost
    // and the receiver would not see the frame end.
    EXPECT_TRUE(run.packets[0].marker());
    EXPECT_EQ(run.packets[0].payload, kVps);
    ASSERT_EQ(run.notes.count, 1);
    EXPECT_STREQ(run.notes.text[0], "Nal Size Greater Than UDP MTU Size Ignor Frame. . .\n");

    // Both exceed the limit with their start codes, 2004 and 1504 against 1438. With nothing sent
    // the call reports a skip, whereas one sent unit was enough for kOk above.
    AccessUnit allLarge{Body(2000, 0x26, 0x01), Body(1500, 0x02, 0x01)};
    run = RunAccessUnit(allLarge, spec, true, false);
    EXPECT_EQ(run.rc, rtp::kSkip);
    EXPECT_TRUE(run.packets.empty());
}

}  // namespace
