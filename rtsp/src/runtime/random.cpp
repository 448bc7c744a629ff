#include "runtime/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace runtime {
namespace {

class KernelRandom : public RandomSource {
public:
    void Fill(void* out, size_t size) override {
        auto* p = static_cast<unsigned char*>(out);
        while (size > 0) {
            const ssize_t n = getrandom(p, size, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                std::fprintf(stderr, "rtspserver: no secure random source (getrandom: errno %d)\n",
                             errno);
                std::abort();
            }
            // A call may deliver less than asked: 256 of 1000 bytes leaves 744 for the next round.
            p += n;
            size -= size_t(n);
        }
    }
};

}  // namespace

// Never destroyed: detached connection threads may still draw from it
// while the process exits.
RandomSource& SecureRandom() {
    static auto* source = new KernelRandom;
    return *source;
}

}  // namespace runtime
