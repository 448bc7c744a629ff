// Which frames a decoder can start at, per codec.
#include <gtest/gtest.h>

#include <vector>

#include "delivery/random_access.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The NAL type is the low five bits of the header byte: 0x65 gives 5 (IDR), 0x67 gives 7 and 0x68
// gives 8, and these three are expected to be starting points, while 0x41 gives 1 and is not. The
// rows also vary the framing: a four-byte start code, a three-byte one, or none.
TEST(RandomAccess, H264NalUnits) {
    struct Case {
        const char* name;
        Bytes nal;
        bool expected;
    } cases[] = {
        {"idr_four_byte_start", {0, 0, 0, 1, 0x65, 0x88}, true},
        {"idr_three_byte_start", {0, 0, 1, 0x65, 0x88}, true},
        {"sps", {0, 0, 0, 1, 0x67, 0x42}, true},
        {"pps", {0, 0, 0, 1, 0x68, 0xce}, true},
        {"non_idr_slice", {0, 0, 0, 1, 0x41, 0x9a}, false},
        {"sei", {0, 0, 0, 1, 0x06, 0x05}, false},
        {"access_unit_delimiter", {0, 0, 0, 1, 0x09, 0xf0}, false},
        {"bare_idr", {0x65, 0x88, 0x84}, true},
        {"bare_slice", {0x41, 0x9a}, false},
        {"start_code_only", {0, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delivery::H264RandomAccess(c.nal.data(), c.nal.size()), c.expected);
    }
}

// The type sits in bits 1 to 6 of the first header byte, so 0x26 >> 1 is 19, and 0x27 is still 19
// because its lowest bit belongs to the layer id. For pictures the top bit of the byte after the
// two-byte header decides as well: 0xaf has it set, 0x2f does not. Parameter sets count without
// it, as the VPS row with 0x0c shows.
TEST(RandomAccess, H265NalUnits) {
    struct Case {
        const char* name;
        Bytes nal;
        bool expected;
    } cases[] = {
        {"vps", {0, 0, 0, 1, 0x40, 0x01, 0x0c}, true},
        {"sps", {0, 0, 0, 1, 0x42, 0x01, 0x01}, true},
        {"pps", {0, 0, 0, 1, 0x44, 0x01, 0xc1}, true},
        {"bla_w_lp", {0, 0, 0, 1, 0x20, 0x01, 0xaf}, true},
        {"bla_n_lp", {0, 0, 0, 1, 0x24, 0x01, 0xaf}, true},
        {"idr_w_radl", {0, 0, 0, 1, 0x26, 0x01, 0xaf}, true},
        {"idr_n_lp", {0, 0, 1, 0x28, 0x01, 0xaf}, true},
        {"cra", {0, 0, 0, 1, 0x2a, 0x01, 0xaf}, true},
        {"reserved_irap_22", {0, 0, 0, 1, 0x2c, 0x01, 0xaf}, false},
        {"trail_r", {0, 0, 0, 1, 0x02, 0x01, 0xd0}, false},
        {"trail_n_bare", {0x00, 0x01, 0xd0}, false},
        {"rasl_n", {0, 0, 0, 1, 0x10, 0x01, 0xd0}, false},
        {"access_unit_delimiter", {0, 0, 0, 1, 0x46, 0x01, 0x50}, false},
        {"prefix_sei", {0, 0, 0, 1, 0x4e, 0x01, 0x05}, false},
        // an H.264 IDR header byte read as H.265 is type 50, not a picture
        {"h264_idr_byte", {0, 0, 0, 1, 0x65, 0x88}, false},
        {"idr_with_layer_and_tid", {0, 0, 0, 1, 0x27, 0x2b, 0xaf}, true},
        {"bare_cra", {0x2a, 0x01, 0xaf}, true},
        // a decoder cannot start at an IRAP picture's second slice segment
        {"idr_later_slice_segment", {0, 0, 0, 1, 0x26, 0x01, 0x2f}, false},
        {"cra_later_slice_segment", {0, 0, 0, 1, 0x2a, 0x01, 0x40}, false},
        {"idr_header_only", {0, 0, 0, 1, 0x26, 0x01}, false},
        {"start_code_only", {0, 0, 0, 1}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty row may pass a null pointer with size 0, so the size has to be checked before
        // any byte is read.
        EXPECT_EQ(delivery::H265RandomAccess(c.nal.data(), c.nal.size()), c.expected);
    }
}

// A transport packet: PID, payload_unit_start, and an adaptation field with
// the given flags byte (or none).
Bytes TsPacket(unsigned pid, bool unitStart, int adaptationFlags) {
    // 0xFF also serves as stuffing for the adaptation field bytes not set below.
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    // The 13-bit PID spans two bytes: 0x100 with a unit start gives 0x41 here and 0x00 in the
    // next.
    p[1] = uint8_t((unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F));
    p[2] = uint8_t(pid & 0xFF);
    // Absence is a negative value because 0 is a valid flags byte.
    if (adaptationFlags < 0) {
        p[3] = 0x10;  // payload only
    } else {
        p[3] = 0x30;  // adaptation field and payload
        // The length excludes its own byte: one flags byte plus six more, room for a PCR, so the
        // payload starts at p[12].
        p[4] = 7;
        p[5] = uint8_t(adaptationFlags);
    }
    return p;
}

Bytes Join(std::initializer_list<Bytes> packets) {
    Bytes out;
    for (const Bytes& p : packets) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Either a PAT packet that starts a unit or the 0x40 flag is enough. In the joined chunk the flag
// is in the third packet, at offset 376, so looking at the first packet alone would miss it.
TEST(RandomAccess, TransportStreamChunks) {
    struct Case {
        const char* name;
        Bytes chunk;
        bool expected;
    } cases[] = {
        {"pat_start", TsPacket(0, true, -1), true},
        {"pat_continuation", TsPacket(0, false, -1), false},
        {"video_with_random_access_indicator", TsPacket(0x100, true, 0x40), true},
        {"video_with_pcr_only", TsPacket(0x100, true, 0x10), false},
        {"plain_video", TsPacket(0x100, false, -1), false},
        {"indicator_in_a_later_packet",
         Join(
             {TsPacket(0x100, false, -1), TsPacket(0x101, false, -1), TsPacket(0x100, true, 0x50)}),
         true},
        {"no_sync_byte", Bytes(188, 0), false},
        {"shorter_than_a_packet", Bytes(100, 0x47), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delivery::Mp2tRandomAccess(c.chunk.data(), c.chunk.size()), c.expected);
    }
}

// The top two bits after the 0xB6 start code give the picture type: 0x10 gives 0 (I), 0x50 gives 1
// (P), 0x90 gives 2 (B). A GOV header does not settle the answer; the VOP behind it does.
TEST(RandomAccess, Mpeg4Frames) {
    struct Case {
        const char* name;
        Bytes frame;
        bool expected;
    } cases[] = {
        {"vos_header", {0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB5}, true},
        {"vol_header", {0, 0, 1, 0x20, 0x00, 0x84}, true},
        {"i_vop", {0, 0, 1, 0xB6, 0x10, 0x60}, true},
        {"p_vop", {0, 0, 1, 0xB6, 0x50, 0x60}, false},
        {"b_vop", {0, 0, 1, 0xB6, 0x90, 0x60}, false},
        {"gov_then_i_vop", {0, 0, 1, 0xB3, 0x00, 0x10, 0, 0, 1, 0xB6, 0x10}, true},
        {"gov_then_p_vop", {0, 0, 1, 0xB3, 0x00, 0x10, 0, 0, 1, 0xB6, 0x40}, false},
        {"no_start_code", {1, 2, 3, 4, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delivery::Mpeg4RandomAccess(c.frame.data(), c.frame.size()), c.expected);
    }
}

}  // namespace
