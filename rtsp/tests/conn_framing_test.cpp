// The connection's framer: split, pipelined and interleaved input.
#include "wire/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a byte stream is cut into RTSP messages, interleaved frames and reports of oversized
// input. Append takes bytes and returns how many it accepted, and Next hands out units until no
// complete one is left. Drain collects these as Seen values, and Feed does both for input cut into
// equal pieces. Bytes of an unfinished unit stay in the framer, so each case starts with a fresh
// one.
struct Seen {
    wire::RtspFramer::Kind kind;
    int channel;
    std::string bytes;
};

std::vector<Seen> Drain(wire::RtspFramer& f) {
    std::vector<Seen> seen;
    wire::RtspFramer::Unit u;
    while (f.Next(u)) {
        // The same u is filled again by the next call, so its fields are copied out here.
        seen.push_back({u.kind, u.channel, u.bytes});
    }
    return seen;
}

// Feeds `input` in pieces of `piece` bytes and collects every unit.
std::vector<Seen> Feed(const std::string& input, size_t piece) {
    wire::RtspFramer f;
    std::vector<Seen> all;
    for (size_t at = 0; at < input.size(); at += piece) {
        const std::string part = input.substr(at, piece);
        EXPECT_EQ(f.Append(part.data(), part.size()), part.size());
        for (auto& s : Drain(f)) {
            all.push_back(s);
        }
    }
    // Holds only for input that ends on a unit boundary; tests with cut-off input call Append and
    // Drain themselves.
    EXPECT_EQ(f.Buffered(), 0u);
    return all;
}

const std::string kOptions = "OPTIONS rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 1\r\n\r\n";
const std::string kDescribe =
    "DESCRIBE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n\r\n";
// The five body bytes contain a line break, so only the length can tell where the message ends.
// The lower-case header name checks that case is ignored.
const std::string kWithBody =
    "SET_PARAMETER rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 3\r\ncontent-length: 5\r\n\r\nab\r\nc";
// A receiver report (8 bytes) on channel 1 as ffmpeg sends it in TCP mode.
const std::string kRtcpFrame =
    std::string("$\x01\x00\x08", 4) + std::string("\x81\xc9\x00\x01\x12\x34\x56\x78", 8);

TEST(ConnFraming, UnitsComeOutWholeAndInOrderWhateverTheSegmentation) {
    // The lone line break before kWithBody must be swallowed: the stream yields five units, not
    // six.
    const std::string stream = kOptions + kRtcpFrame + kDescribe + "\r\n" + kWithBody + kRtcpFrame;
    // Size 1 splits every marker and length field, while 1024 delivers the whole stream in one
    // call.
    for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(50), size_t(1024)}) {
        SCOPED_TRACE(piece);
        auto units = Feed(stream, piece);
        ASSERT_EQ(units.size(), 5u);
        EXPECT_EQ(units[0].kind, wire::RtspFramer::Kind::Message);
        EXPECT_EQ(units[0].bytes, kOptions);
        EXPECT_EQ(units[1].kind, wire::RtspFramer::Kind::Interleaved);
        EXPECT_EQ(units[1].channel, 1);
        EXPECT_EQ(units[1].bytes, kRtcpFrame.substr(4));
        EXPECT_EQ(units[2].bytes, kDescribe);
        EXPECT_EQ(units[3].bytes, kWithBody);
        EXPECT_EQ(units[4].kind, wire::RtspFramer::Kind::Interleaved);
    }
}

TEST(ConnFraming, IncompleteUnitsWait) {
    // Each input stops short of a whole unit. The cut frame, for instance, has its 4-byte head but
    // only six of the eight bytes announced.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"header without blank line", "OPTIONS rtsp://h/s RTSP/1.0\r\nCSeq: 1\r\n"},
        {"body not all there", kWithBody.substr(0, kWithBody.size() - 1)},
        {"dollar without length", std::string("$\x01\x00", 3)},
        {"dollar frame cut short", kRtcpFrame.substr(0, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wire::RtspFramer f;
        f.Append(c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(Drain(f).empty());
        EXPECT_EQ(f.Buffered(), c.bytes.size());
    }
}

TEST(ConnFraming, OversizedInputIsReportedAndTheBufferStaysBounded) {
    wire::RtspFramer f;
    const std::string junk(4096, 'A');
    size_t oversized = 0;
    for (int i = 0; i < 100; ++i) {
        f.Append(junk.data(), junk.size());
        for (auto& s : Drain(f)) {
            EXPECT_EQ(s.kind, wire::RtspFramer::Kind::Oversized);
            ++oversized;
        }
        EXPECT_LE(f.Buffered(), wire::RtspFramer::kMaxBufferedBytes);
    }
    // The loop feeds 100 * 4096 = 409600 bytes without a line end, so 40 reports mean one for
    // every 10240 bytes on average.
    EXPECT_GE(oversized, 40u);
    // After the junk, a proper request is still understood.
    wire::RtspFramer g;
    const std::string big =
        "OPTIONS rtsp://h/s RTSP/1.0\r\nX: " + std::string(9000, 'x') + "\r\n\r\n";
    const std::string both = big + kOptions;
    g.Append(both.data(), both.size());
    auto units = Drain(g);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].kind, wire::RtspFramer::Kind::Oversized);
    EXPECT_EQ(units[1].bytes, kOptions);
}

TEST(ConnFraming, BadContentLengthIsRefused) {
    // The first value is too large, the second is no number and the third does not fit in 64 bits.
    // The request behind the refused header must be read as a message, not as its body.
    for (const char* value : {"70000", "abc", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        wire::RtspFramer f;
        const std::string msg = std::string("ANNOUNCE rtsp://h/s RTSP/1.0\r\nContent-Length: ") +
                                value + "\r\n\r\n" + kOptions;
        f.Append(msg.data(), msg.size());
        auto units = Drain(f);
        ASSERT_EQ(units.size(), 2u);
        EXPECT_EQ(units[0].kind, wire::RtspFramer::Kind::Oversized);
        EXPECT_EQ(units[1].bytes, kOptions);
    }
}

TEST(ConnFraming, AppendNeverExceedsTheBound) {
    wire::RtspFramer f;
    const std::string head = "DESCRIBE rtsp://h/s RTSP/1.0\r\nContent-Length: 65536\r\n\r\n";
    f.Append(head.data(), head.size());
    const std::string body(100000, 'b');
    const size_t taken = f.Append(body.data(), body.size());
    EXPECT_EQ(f.Buffered(), wire::RtspFramer::kMaxBufferedBytes);
    // Append takes only what still fits and returns that count, so the caller has to keep the rest
    // and offer it again after draining.
    EXPECT_EQ(taken, wire::RtspFramer::kMaxBufferedBytes - head.size());
    auto units = Drain(f);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].bytes.size(), head.size() + 65536);
}

}  // namespace
