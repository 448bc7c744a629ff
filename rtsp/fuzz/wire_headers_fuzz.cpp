// The Transport, Range and Session readers on arbitrary bytes. Whatever
// one reads must read back the same after its writer has written it, and a
// refusal must say why.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "wire/headers/range.h"
#include "wire/headers/session.h"
#include "wire/headers/transport.h"

namespace {

namespace h = wire::headers;

void CheckTransport(std::string_view value) {
    std::vector<h::Transport> specs;
    std::string why;
    if (!h::ParseTransports(value, specs, why)) {
        if (why.empty() || !specs.empty()) abort();
        return;
    }
    std::string written;
    for (const h::Transport& t : specs) {
        written += (written.empty() ? "" : ",") + h::WriteTransport(t);
    }
    std::vector<h::Transport> again;
    if (!h::ParseTransports(written, again, why) || again != specs) abort();
}

void CheckRange(std::string_view value) {
    h::Range range;
    std::string why;
    if (!h::ParseRange(value, range, why)) {
        if (why.empty()) abort();
        return;
    }
    h::Range again;
    if (!h::ParseRange(h::WriteRange(range), again, why) || !(again == range)) abort();
}

void CheckSession(std::string_view value) {
    h::Session session;
    std::string why;
    if (!h::ParseSession(value, session, why)) {
        if (why.empty()) abort();
        return;
    }
    h::Session again;
    if (!h::ParseSession(h::WriteSession(session), again, why) || !(again == session)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Header values end at 8 KiB in the connection's framer.
    if (size > 8 * 1024) return 0;
    // An exact-size copy, no terminator, so reads past the end are caught.
    const std::vector<char> bytes(data, data + size);
    const std::string_view value(bytes.data(), bytes.size());
    CheckTransport(value);
    CheckRange(value);
    CheckSession(value);
    return 0;
}
