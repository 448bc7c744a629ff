// Cuts the byte stream of an RTSP control connection into whole units:
// RTSP messages (header block plus any Content-Length body) and '$'
// interleaved frames (RFC 2326 section 10.12), in arrival order. The
// buffer is bounded: a header that does not end within kMaxHeaderBytes or
// a body above kMaxBodyBytes is reported once as Oversized and discarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/byte_order.h"

namespace wire {

// RFC 2326 section 10.12 interleaved frame prefix, written before the
// frame's data: '$', the channel, and the data length (16-bit, network
// order).
constexpr size_t kInterleavedPrefixSize = 4;
inline void PutInterleavedPrefix(uint8_t* out, uint8_t channel, size_t length) {
    out[0] = '$';
    out[1] = channel;
    runtime::PutBe16(out + 2, unsigned(length));
}

class RtspFramer {
public:
    static constexpr size_t kMaxHeaderBytes = 8 * 1024;
    static constexpr size_t kMaxBodyBytes = 64 * 1024;
    // Largest the buffer can grow: a maximal message or '$' frame.
    static constexpr size_t kMaxBufferedBytes = kMaxHeaderBytes + kMaxBodyBytes;

    enum class Kind { Message, Interleaved, Oversized };

    struct Unit {
        Kind kind = Kind::Message;
        uint8_t channel = 0;  // Interleaved only
        std::string bytes;    // message text, or the frame's payload
    };

    // Room left before the bound; callers read at most this many bytes.
    size_t Room() const { return kMaxBufferedBytes - buffer_.size(); }

    // Appends at most Room() bytes; returns how many were taken.
    size_t Append(const char* data, size_t len);

    // Takes the next complete unit out of the buffer, if there is one.
    bool Next(Unit& out);

    size_t Buffered() const { return buffer_.size(); }

private:
    std::string buffer_;
};

}  // namespace wire
