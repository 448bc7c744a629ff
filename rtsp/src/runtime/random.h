// Randomness for values a peer must not be able to guess: session ids,
// SSRCs, the first sequence number and time stamp of a stream. They come
// from the kernel's secure source; code whose result a test must pin takes
// a RandomSource, which the test gives a fixed one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace runtime {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Fill(void* out, size_t size) = 0;

    template <class T>
    T Next() {
        T value{};
        Fill(&value, sizeof value);
        return value;
    }
};

// The kernel's secure source (getrandom). There is no weaker fallback: a
// process that cannot read it is stopped rather than handing out guessable
// identifiers.
RandomSource& SecureRandom();

}  // namespace runtime
