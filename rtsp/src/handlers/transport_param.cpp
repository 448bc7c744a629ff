#include "handlers/transport_param.h"

#include <strings.h>
#include <cstring>

namespace handlers {

bool HasTransportParameter(const char* value, const char* name) {
    if (value == nullptr || name == nullptr) {
        return false;
    }
    const size_t nameLen = std::strlen(name);
    // The first item of the list is the profile (RTP/AVP...), never a
    // parameter; a ',' starts the client's next alternative, which the
    // reply does not answer.
    const char* p = std::strpbrk(value, ";,");
    while (p != nullptr && *p == ';') {
        ++p;
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        const size_t len = std::strcspn(p, ";,");
        size_t end = std::strcspn(p, "=;,");
        while (end > 0 && (p[end - 1] == ' ' || p[end - 1] == '\t')) {
            --end;
        }
        if (end == nameLen && strncasecmp(p, name, nameLen) == 0) {
            return true;
        }
        p += len;
    }
    return false;
}

}  // namespace handlers
