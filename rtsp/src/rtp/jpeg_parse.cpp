// One pass over the JPEG markers up to the start of scan (ITU T.81 B.1).
#include "rtp/jpeg_parse.h"

#include <cstring>

namespace rtp {

namespace {

constexpr uint8_t kSof0 = 0xC0;
constexpr uint8_t kDht = 0xC4;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kDqt = 0xDB;
constexpr uint8_t kDri = 0xDD;

constexpr int kTableIds = 4;  // T.81 B.2.4.1: Tq is 0 to 3
constexpr int kNoTable = -1;

// RFC 2435 section 3.1.3 types: 0 is 4:2:2 (2x1 luma), 1 is 4:2:0 (2x2).
uint8_t TypeFromSampling(uint8_t s, Notes& notes) {
    if (s >> 4 == 2 && (s & 0x0F) == 1) return 0;
    if (s >> 4 == 2 && (s & 0x0F) == 2) return 1;
    notes.add(Notes::kTrace, "Invalid Horizontal and VerticalSampling Factor\n");
    return s;
}

// Where the latest definition of each table id sits in the buffer; the
// tables are copied only once the scan knows which ones the frame uses.
struct DefinedTables {
    int at[kTableIds] = {kNoTable, kNoTable, kNoTable, kNoTable};  // first value
    bool wide[kTableIds] = {};                                     // 16-bit values
    bool any() const {
        for (int v : at)
            if (v != kNoTable) return true;
        return false;
    }
};

// T.81 B.2.4.1: a DQT segment holds one or more tables, each Pq/Tq then 64
// values of 8 (Pq 0) or 16 (Pq 1) bits. end is the segment's end or the
// buffer's, whichever comes first. False for a precision or id outside the
// standard's range or a table that runs past end; trailing bytes too few
// for any table are ignored, as ffmpeg's decoder does.
bool ReadDqt(const uint8_t* data, int begin, int end, DefinedTables& tables) {
    constexpr int kSmallest = 1 + 64;
    for (int p = begin; end - p >= kSmallest;) {
        int precision = data[p] >> 4;
        int id = data[p] & 0x0F;
        int size = precision == 1 ? 128 : 64;
        if (precision > 1 || id >= kTableIds || p + 1 + size > end) return false;
        tables.at[id] = p + 1;
        tables.wide[id] = precision == 1;
        p += 1 + size;
    }
    return true;
}

// The id the frame header selects when that table was defined; otherwise
// the id luma or chroma conventionally uses (0 or 1), when defined.
int PickTable(const DefinedTables& tables, int selected, int conventional) {
    if (selected >= 0 && selected < kTableIds && tables.at[selected] != kNoTable) return selected;
    return tables.at[conventional] != kNoTable ? conventional : kNoTable;
}

// RFC 2435 section 3.1.8 carries one luma and one chroma table. Both go at
// the width of the wider one: an 8-bit table next to a 16-bit one is widened
// so that its values stay what they were. A slot with no table stays zero.
void CopyTables(const uint8_t* data, const DefinedTables& tables, int lumaSel, int chromaSel,
                JpegScanInfo& info) {
    if (!tables.any()) return;  // no quantisation header then
    const int ids[2] = {PickTable(tables, lumaSel, 0), PickTable(tables, chromaSel, 1)};
    bool wide = false;
    for (int id : ids) wide = wide || (id != kNoTable && tables.wide[id]);
    info.qPrecision = wide ? 1 : 0;
    info.qLength = uint16_t(wide ? 256 : 128);
    for (int slot = 0; slot < 2; ++slot) {
        int id = ids[slot];
        if (id == kNoTable) continue;
        const uint8_t* src = data + tables.at[id];
        if (tables.wide[id] == wide) {
            memcpy(info.tables[slot], src, wide ? 128 : 64);
        } else {
            for (int k = 0; k < 64; ++k) {
                info.tables[slot][2 * k] = 0;
                info.tables[slot][2 * k + 1] = src[k];
            }
        }
    }
}

}  // namespace

int ParseJpegHeader(const uint8_t* data, int length, JpegScanInfo& info, Notes& notes) {
    info = JpegScanInfo{};
    DefinedTables tables;
    // Tq of the first component (luma) and of the second (chroma) in SOF0.
    int lumaSel = kNoTable;
    int chromaSel = kNoTable;
    int i = 0;
    while (i + 1 < length) {
        if (data[i] != 0xFF) {
            ++i;
            continue;
        }
        int code = i + 1;  // index of the marker code
        uint8_t marker = data[code];
        bool hasLength = code + 2 < length;
        int segLen = hasLength ? int(GetBe16(data + code + 1)) : 0;
        int segEnd = code + 1 + segLen;  // one past the segment
        switch (marker) {
            case kSof0: {
                // L(2) P(1) Y(2) X(2) Nf(1) then Nf x (C, H/V, Tq).
                int p = code + 1;
                if (p + 8 > length) goto invalid;
                unsigned height = GetBe16(data + p + 3);
                unsigned width = GetBe16(data + p + 5);
                int components = data[p + 7];
                info.heightField = uint8_t(height / 8);
                info.widthField = uint8_t(width / 8);
                if (components != 3)
                    notes.add(Notes::kError, "Invalid Number of Image component\n");
                int specs = p + 8;
                if (specs + 3 * components > length) goto invalid;
                if (components >= 3) {
                    info.type = TypeFromSampling(data[specs + 3 * (components - 3) + 1], notes);
                }
                // RFC 2435 has one chroma table: the third component is
                // taken to use the second one's.
                lumaSel = components >= 1 ? data[specs + 2] : kNoTable;
                chromaSel = components >= 2 ? data[specs + 3 + 2] : kNoTable;
                info.q = 128;
                i = specs + 3 * components;
                continue;
            }
            case kDht:
                if (!hasLength) goto invalid;
                i = segEnd;
                continue;
            case kDqt:
                if (!hasLength ||
                    !ReadDqt(data, code + 3, segEnd < length ? segEnd : length, tables))
                    goto invalid;
                i = segEnd;
                continue;
            case kDri:
                if (code + 4 >= length) goto invalid;
                info.type |= 64;
                info.restartInterval = uint16_t(GetBe16(data + code + 3));
                i = code + 5;
                continue;
            case kSos:
                if (!hasLength || segEnd >= length) goto invalid;
                info.dataOffset = segEnd;
                CopyTables(data, tables, lumaSel, chromaSel, info);
                return kOk;
            default:
                i = code;
                continue;
        }
    }
invalid:
    notes.add(Notes::kError, "Invalid MJPEG Buffer\n");
    return kErrInvalidArgument;
}

}  // namespace rtp
