/*
 * Buffers the raw bytes of one connection and cuts complete units off the front. The reading side
 * calls Append, then Next repeatedly until it returns false, since one read may complete several
 * units. Next looks for a unit at the head of buffer_ and erases what it hands out, so a unit
 * split across reads stays buffered until its last byte arrives.
 */
#include "wire/framing.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace wire {
namespace {

// Value of Content-Length in a header block (name matched without regard
// to case, as RFC 2326 section 4.2 asks); 0 when absent, -1 when invalid.
long ContentLength(const std::string& header) {
    static const char kName[] = "content-length:";
    const size_t nameLen = sizeof(kName) - 1;
    size_t lineStart = 0;
    while (lineStart < header.size()) {
        size_t lineEnd = header.find("\r\n", lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = header.size();
        }
        // The longer-than test keeps each header[lineStart + i] below inside the line.
        if (lineEnd - lineStart > nameLen) {
            bool match = true;
            for (size_t i = 0; i < nameLen && match; ++i) {
                match = std::tolower(static_cast<unsigned char>(header[lineStart + i])) == kName[i];
            }
            if (match) {
                size_t p = lineStart + nameLen;
                while (p < lineEnd && (header[p] == ' ' || header[p] == '\t')) {
                    ++p;
                }
                long value = 0;
                bool digits = false;
                for (; p < lineEnd && std::isdigit(static_cast<unsigned char>(header[p])); ++p) {
                    digits = true;
                    value = value * 10 + (header[p] - '0');
                    if (value > long(RtspFramer::kMaxBodyBytes)) {
                        return value;  // already too large, stop before overflow
                    }
                }
                return digits ? value : -1;
            }
        }
        lineStart = lineEnd + 2;
    }
    return 0;
}

}  // namespace

size_t RtspFramer::Append(const char* data, size_t len) {
    // Bytes beyond Room() are not stored; a return below len tells the caller so.
    const size_t take = std::min(len, Room());
    buffer_.append(data, take);
    return take;
}

bool RtspFramer::Next(Unit& out) {
    // Bare line ends between messages are keep-alives; skip them.
    size_t skip = 0;
    while (skip < buffer_.size() && (buffer_[skip] == '\r' || buffer_[skip] == '\n')) {
        ++skip;
    }
    buffer_.erase(0, skip);
    if (buffer_.empty()) {
        return false;
    }
    if (buffer_[0] == '$') {
        if (buffer_.size() < 4) {
            return false;
        }
        // Big-endian length: 0x01 0x02 gives 258. The uint8_t casts stop bytes from 0x80 up from
        // sign-extending where char is signed.
        const size_t length = (size_t(uint8_t(buffer_[2])) << 8) | uint8_t(buffer_[3]);
        if (buffer_.size() < 4 + length) {
            return false;
        }
        out.kind = Kind::Interleaved;
        out.channel = uint8_t(buffer_[1]);
        out.bytes.assign(buffer_, 4, length);
        buffer_.erase(0, 4 + length);
        return true;
    }
    const size_t headerEnd = buffer_.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        // Below the limit the terminator may still arrive; at 8192 bytes without one the whole
        // buffer goes, since no unit boundary is known.
        if (buffer_.size() < kMaxHeaderBytes) {
            return false;
        }
        out.kind = Kind::Oversized;
        out.bytes.clear();
        buffer_.clear();
        return true;
    }
    const size_t headerSize = headerEnd + 4;
    // The end of this header is known, so only it is erased and the bytes after it stay.
    if (headerSize > kMaxHeaderBytes) {
        out.kind = Kind::Oversized;
        out.bytes.clear();
        buffer_.erase(0, headerSize);
        return true;
    }
    const long body = ContentLength(buffer_.substr(0, headerSize));
    if (body < 0 || body > long(kMaxBodyBytes)) {
        // The body cannot be delimited; drop the header and let whatever
        // follows be read as new units.
        out.kind = Kind::Oversized;
        out.bytes.clear();
        buffer_.erase(0, headerSize);
        return true;
    }
    // A header and body at their limits take 8192 + 65536 = 73728 bytes, exactly
    // kMaxBufferedBytes, so waiting here leaves room for the missing bytes.
    if (buffer_.size() < headerSize + size_t(body)) {
        return false;
    }
    out.kind = Kind::Message;
    out.bytes.assign(buffer_, 0, headerSize + size_t(body));
    buffer_.erase(0, headerSize + size_t(body));
    return true;
}

}  // namespace wire
