// Whether a decoder can start at a frame, per codec: where a viewer that
// lost frames resumes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace delivery {

// One NAL unit behind its start code: an IDR slice, or the SPS or PPS sent
// just before one.
bool H264RandomAccess(const uint8_t* data, size_t size);
// One H.265 NAL unit behind its start code (or bare): the first slice
// segment of an IRAP picture (BLA, IDR, CRA), or the VPS, SPS or PPS sent
// before one.
bool H265RandomAccess(const uint8_t* data, size_t size);
// A transport-stream chunk with a packet that carries random_access_indicator,
// or one that starts a PAT section (PID 0 with payload_unit_start_indicator).
bool Mp2tRandomAccess(const uint8_t* data, size_t size);
// An MPEG-4 visual frame holding a VOS or VOL header or an I-VOP.
bool Mpeg4RandomAccess(const uint8_t* data, size_t size);

}  // namespace delivery
