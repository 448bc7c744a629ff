/*
 * Builds the reply parts that the SETUP and PLAY handlers share. A handler calls StartOkResponse
 * first, then adds its own headers to the same client->response, and gives up at the first
 * failure.
 */
#include "handlers/common.h"

#include "handlers/identity.h"

#include <string>

#include "wire/headers/session.h"

namespace handlers {

int32_t StartOkResponse(RTSPClient* client, const char* okFailure) {
    if (RTSPGenerateMethodResponse(client, 200) != 0) {
        if (okFailure != nullptr) {
            // Printed through "%s" so that a percent sign in the message is not read as a format.
            RtpRtspErrorPrint("%s", okFailure);
        }
        return -1;
    }
    if (CopyResponseHeader(client->response, client->request, "CSeq") != 0) {
        RtpRtspErrorPrint("Error In Copying Response Header Field\n");
        return -1;
    }
    if (!AddHeader(client, "Server", "Vexlaro")) {
        return -1;
    }
    return 0;
}

bool AddHeader(RTSPClient* client, const char* name, const char* value) {
    if (AddResponseHeader(client->response, name, value) != 0) {
        RtpRtspErrorPrint("Error In Adding Response Header Field\n");
        return false;
    }
    return true;
}

// SETUP runs EnsureSessionId before this; without it the header would carry the record's decimal
// field.
bool AddSessionHeader(RTSPClient* client) {
    const std::string text = wire::headers::WriteSession({SessionIdOf(client), {}});
    return AddHeader(client, "Session", text.c_str());
}

void SetState(RTSPClient* client, int32_t state) {
    runtime::MutexHold clients(ClientListLock(client), runtime::LockRank::kClientList);
    client->state = state;
}

}  // namespace handlers
