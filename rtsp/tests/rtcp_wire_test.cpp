// RTCP packets we write (SR, BYE) and the bounds-checked reader.
#include "rtcp/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(RtcpWire, SenderReportLayout) {
    const rtcp::SenderInfo info{0x11223344, 0xe0000001, 0x80000000, 0x00abcdef, 7, 1400};
    // The second word holds the cumulative loss in its upper 24 bits and the fraction lost in the
    // low 8, the reverse of the wire order. 0x00010240 must therefore come out as 40 00 01 02,
    // while the other words are written plainly in big-endian order.
    rtcp::BlockWords block{
        {0xcafebabe, (0x000102u << 8) | 0x40, 0x00010005, 9, 0x12345678, 0x9abcdef0}};
    uint8_t out[28 + 24] = {};
    // The return value is the packet's size in bytes, 28 + 24 = 52. The header's length field
    // counts 32-bit words less one: 52 / 4 - 1 = 12.
    ASSERT_EQ(rtcp::WriteSenderReport(out, info, &block, 1), 52);
    const Bytes expect = {
        0x81, 200,  0x00, 0x0c,                          // V=2, RC=1, length 12
        0x11, 0x22, 0x33, 0x44,                          // SSRC
        0xe0, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00,  // NTP
        0x00, 0xab, 0xcd, 0xef,                          // RTP timestamp
        0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x05, 0x78,  // counts
        0xca, 0xfe, 0xba, 0xbe,                          // report block SSRC
        0x40, 0x00, 0x01, 0x02,                          // fraction, cumulative lost
        0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x09,
        0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
    };
    EXPECT_EQ(Bytes(out, out + 52), expect);

    uint8_t bare[28];
    // Without blocks the count bits are zero and the length is 28 / 4 - 1 = 6.
    ASSERT_EQ(rtcp::WriteSenderReport(bare, info, nullptr, 0), 28);
    EXPECT_EQ(bare[0], 0x80);
    EXPECT_EQ(bare[3], 6);
}

TEST(RtcpWire, ByePackets) {
    const Bytes plain = rtcp::WriteBye(0x01020304, nullptr);
    EXPECT_EQ(plain, (Bytes{0x81, 203, 0, 1, 1, 2, 3, 4}));

    const Bytes closing = rtcp::WriteBye(0x01020304, "Closing the connection");
    // Eight bytes of header and SSRC, one length byte and 22 characters make 31, padded with a
    // zero to 32. The length byte excludes the padding.
    ASSERT_EQ(closing.size(), 32u);
    EXPECT_EQ(closing[3], 7);
    EXPECT_EQ(closing[8], 22);
    EXPECT_EQ(std::memcmp(closing.data() + 9, "Closing the connection", 22), 0);
    EXPECT_EQ(closing[31], 0);
}

// Builds a receiver report whose count, length field and real number of blocks are independent, so
// that a test can make them disagree. They agree when lengthWords is 1 + 6 × blocks, as in (2, 13,
// 2).
Bytes ReceiverReport(uint8_t count, uint16_t lengthWords, size_t actualBlocks) {
    Bytes p = {uint8_t(0x80 | count),
               201,
               uint8_t(lengthWords >> 8),
               uint8_t(lengthWords),
               0xaa,
               0xbb,
               0xcc,
               0xdd};
    for (size_t i = 0; i < actualBlocks; ++i) {
        const Bytes block = {
            0, 0, 0, uint8_t(i + 1), 0x10, 0, 0, 3, 0, 0, 1, 0, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6};
        p.insert(p.end(), block.begin(), block.end());
    }
    return p;
}

TEST(RtcpWire, ReaderAcceptsWellFormedPackets) {
    rtcp::Parsed parsed;
    const char* why = nullptr;
    int value = 0;

    const Bytes rr = ReceiverReport(2, 13, 2);
    ASSERT_TRUE(rtcp::Parse(rr.data(), int32_t(rr.size()), parsed, &why, &value));
    EXPECT_EQ(parsed.type, 201);
    EXPECT_EQ(parsed.words[0], 0xaabbccddu);
    ASSERT_EQ(parsed.blocks.size(), 2u);
    EXPECT_EQ(parsed.blocks[1].w[0], 2u);
    // On the wire this word is 10 00 00 03; the parser moves the fraction to the low byte and the
    // loss above it, the layout the writer takes.
    EXPECT_EQ(parsed.blocks[0].w[1], (3u << 8) | 0x10);
    EXPECT_EQ(parsed.blocks[0].w[2], 256u);
    EXPECT_EQ(parsed.headerWord, rtcp::HostHeaderWord(2, 0, 2, 201, 13));

    // A compound packet: only the first one is looked at.
    Bytes compound = ReceiverReport(0, 1, 0);
    const Bytes sdes = {0x81, 202, 0, 1, 0, 0, 0, 0};
    compound.insert(compound.end(), sdes.begin(), sdes.end());
    ASSERT_TRUE(rtcp::Parse(compound.data(), int32_t(compound.size()), parsed, &why, &value));
    // The same object held two blocks from the previous call, so this also shows that parsing
    // clears old results.
    EXPECT_TRUE(parsed.blocks.empty());

    const Bytes bye = rtcp::WriteBye(0x01020304, "bye now");
    ASSERT_TRUE(rtcp::Parse(bye.data(), int32_t(bye.size()), parsed, &why, &value));
    EXPECT_TRUE(parsed.hasReason);
    EXPECT_EQ(parsed.reason, "bye now");
    EXPECT_EQ(parsed.words[0], 0x01020304u);

    // A type the parser has no fields for is accepted and its body handed over raw in extra.
    const Bytes app = {0x80, 100, 0, 1, 9, 8, 7, 6};
    ASSERT_TRUE(rtcp::Parse(app.data(), int32_t(app.size()), parsed, &why, &value));
    EXPECT_EQ(parsed.extra, (Bytes{9, 8, 7, 6}));
}

TEST(RtcpWire, ReaderRefusesWhatThePacketDoesNotHold) {
    // Each size is checked against the bytes at hand. Length 13 needs 56 bytes but one block gives
    // 32; three blocks need length 19, not 13; five BYE sources need 24 bytes where 8 exist; a
    // 200-byte reason has 3 bytes behind it.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"shorter than a header", {0x80, 201}},
        {"version 1", {0x40, 201, 0, 1, 0, 0, 0, 0}},
        {"SDES alone", {0x81, 202, 0, 1, 0, 0, 0, 0}},
        {"APP alone", {0x80, 204, 0, 1, 0, 0, 0, 0}},
        {"length beyond the data", ReceiverReport(1, 13, 1)},
        {"count beyond the length", ReceiverReport(3, 13, 2)},
        {"count beyond the data", ReceiverReport(31, 1, 0)},
        {"SR without sender info", {0x80, 200, 0, 1, 0, 0, 0, 1}},
        {"BYE sources beyond the data", {0x85, 203, 0, 1, 0, 0, 0, 1}},
        {"BYE reason beyond the data", {0x81, 203, 0, 2, 0, 0, 0, 1, 200, 'a', 'b', 'c'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtcp::Parsed parsed;
        // Starts as null for each case, so the last check proves that this very call gave a
        // reason.
        const char* why = nullptr;
        int value = 0;
        EXPECT_FALSE(rtcp::Parse(c.bytes.data(), int32_t(c.bytes.size()), parsed, &why, &value));
        EXPECT_NE(why, nullptr);
    }
}

}  // namespace
