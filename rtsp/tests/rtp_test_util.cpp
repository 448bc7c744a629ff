/*
 * Assembles small JPEG images byte by byte from a JpegShape, as input for packetizer tests.
 * MakeJpeg writes the segments in file order through Segment and takes its table bytes from
 * JpegTableValues, which tests call again to know what to expect.
 */
#include "rtp_test_util.h"

namespace rtptest {

namespace {
void Segment(std::vector<uint8_t>& v, uint8_t marker, const std::vector<uint8_t>& body) {
    v.push_back(0xFF);
    v.push_back(marker);
    // The length field counts its own two bytes but not the marker: a 65-byte table body gives 67,
    // written as 0x00 0x43. Only 16 bits are kept, so a body may not exceed 65533 bytes.
    size_t len = body.size() + 2;
    v.push_back(uint8_t(len >> 8));
    v.push_back(uint8_t(len));
    v.insert(v.end(), body.begin(), body.end());
}
}  // namespace

std::vector<uint8_t> JpegTableValues(uint8_t pqTq) {
    int id = pqTq & 0x0F;
    std::vector<uint8_t> t;
    for (int i = 0; i < 64; ++i) {
        if (pqTq >> 4) t.push_back(uint8_t(0x10 + id));  // high byte of a 16-bit value
        // Table 0 runs from 1 to 64 and table 1 from 100 to 163; ids 2 and 3 go past 255 and wrap.
        t.push_back(uint8_t(1 + 99 * id + i));
    }
    return t;
}

std::vector<uint8_t> MakeJpeg(const JpegShape& s) {
    std::vector<uint8_t> v = {0xFF, 0xD8};
    Segment(v, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    for (const std::vector<uint8_t>& segment : s.dqt) {
        std::vector<uint8_t> body;
        for (uint8_t pqTq : segment) {
            body.push_back(pqTq);
            std::vector<uint8_t> values = JpegTableValues(pqTq);
            body.insert(body.end(), values.begin(), values.end());
        }
        Segment(v, 0xDB, body);
    }
    std::vector<uint8_t> sof = {8,
                                uint8_t(s.height >> 8),
                                uint8_t(s.height),
                                uint8_t(s.width >> 8),
                                uint8_t(s.width),
                                uint8_t(s.components)};
    for (int c = 0; c < s.components; ++c) {
        sof.push_back(uint8_t(c + 1));
        sof.push_back(c == 0 ? s.sampling : 0x11);
        sof.push_back(c == 0 ? s.lumaTable : s.chromaTable);
    }
    Segment(v, 0xC0, sof);
    Segment(v, 0xC4, {0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0,  0,
                      0,    0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    if (s.restartInterval) {
        Segment(v, 0xDD, {uint8_t(s.restartInterval >> 8), uint8_t(s.restartInterval)});
    }
    std::vector<uint8_t> sos = {uint8_t(s.components)};
    for (int c = 0; c < s.components; ++c) {
        sos.push_back(uint8_t(c + 1));
        sos.push_back(c == 0 ? 0x00 : 0x11);
    }
    sos.insert(sos.end(), {0, 63, 0});
    Segment(v, 0xDA, sos);
    // The filler stays below 200, so it never contains 0xFF and cannot be taken for a marker. The
    // two EOI bytes count towards scanBytes.
    for (int i = 0; i < s.scanBytes - 2; ++i) v.push_back(uint8_t(i % 200));
    v.push_back(0xFF);
    v.push_back(0xD9);
    return v;
}

}  // namespace rtptest
