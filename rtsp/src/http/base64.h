// Base64 decoding for the HTTP tunnel (RFC 4648 section 4). The tunnel
// client sends each request as its own padded Base64 text, and a read may
// end anywhere inside one, so the decoder keeps an unfinished quantum
// between calls and ends a quantum at its padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace http {

class Base64Stream {
public:
    // Decodes `len` characters, appending the bytes to `out`. Characters
    // outside the alphabet (line breaks, spaces) are skipped; "=" finishes
    // the quantum begun before it.
    void Feed(const char* text, size_t len, std::string& out);
    // Emits what an unfinished quantum holds and starts afresh.
    void Flush(std::string& out);

private:
    uint32_t bits_ = 0;
    int count_ = 0;  // sextets held, 0..3
};

}  // namespace http
