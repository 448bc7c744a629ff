// Splits media files into the units the library's send functions take,
// each with its media time. The units point into the file's bytes (a
// memory map), so they can also be sent from the file itself.
#ifndef STREAMER_MEDIA_READERS_H
#define STREAMER_MEDIA_READERS_H

#include <cstdint>
#include <string>
#include <vector>

namespace streamer {

struct MediaUnit {
    const uint8_t* data;
    int32_t length;
    int64_t time90k;  // media time in 90 kHz ticks from the start of the file
    bool frameEnd;    // H.264, H.265: last NAL unit of its access unit
    bool inFile;      // data lies inside the mapped file (zero-copy possible)
};

struct MediaTrack {
    std::vector<MediaUnit> units;
    std::vector<uint8_t> formatData;  // codec configuration for the session stream
    int64_t duration90k = 0;          // where a loop starts over
    std::vector<uint8_t> scratch;     // bytes of units that could not stay in the file
    int sampleRate = 0;               // AAC: from the ADTS header
    int channels = 0;
};

// H.264 Annex B: one unit per NAL unit (always behind 4 bytes that the
// library skips), access units found by slice and delimiter rules; the
// format data is the parameter sets found before the first slice.
bool ReadH264(const uint8_t* file, size_t size, double fps, MediaTrack& track, std::string& error);
// H.265 Annex B likewise (access units by AUD, parameter set, prefix SEI
// and first_slice_segment_in_pic_flag); the format data is the VPS, SPS
// and PPS found before the first slice. NAL units without a whole, valid
// 2-byte header and the unspecified types (48 to 63) are left out; a
// stream without any slice is refused.
bool ReadH265(const uint8_t* file, size_t size, double fps, MediaTrack& track, std::string& error);
// MPEG-4 visual elementary stream: one unit per VOP; the configuration
// headers before the first VOP ride with it and form the format data.
bool ReadMpeg4(const uint8_t* file, size_t size, double fps, MediaTrack& track, std::string& error);
// Motion JPEG: concatenated JPEG images, SOI to EOI.
bool ReadMjpeg(const uint8_t* file, size_t size, double fps, MediaTrack& track, std::string& error);
// MPEG-2 TS: chunks of up to 7 transport packets, timed by the PCR.
bool ReadMp2t(const uint8_t* file, size_t size, MediaTrack& track, std::string& error);
// AAC ADTS: one unit per access unit without its ADTS header; the first
// header is the format data.
bool ReadAdts(const uint8_t* file, size_t size, MediaTrack& track, std::string& error);
// Raw samples or code words in blocks of blockBytes lasting block90k ticks
// (20 ms blocks: 1800 ticks).
bool ReadRawAudio(const uint8_t* file, size_t size, int blockBytes, int64_t block90k,
                  MediaTrack& track, std::string& error);

// Sample frames per L16 block: 20 ms worth, or fewer so that one block fits
// `room` payload bytes (a packet never splits a sample frame); always a
// whole number of 90 kHz ticks long.
int L16BlockFrames(int rate, int channels, int room);

}  // namespace streamer

#endif
