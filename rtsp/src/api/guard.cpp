// The exported access control calls: a server's settings, the counts, and
// the users file.
#include <cstring>
#include <new>
#include <string>

#include "auth/crypto.h"
#include "auth/users.h"
#include "guard/settings.h"
#include "guard/stats.h"
#include "rtspserver.h"

// Puts a C interface over the access control code: each call checks its pointers or handle, passes
// the work to the guard or auth code and turns the outcome into a return code or a null pointer. A
// users table lives on the heap behind an opaque pointer: loading creates it, credential lookups
// read it, and the caller must free it once, after the last lookup. Server settings and counts are
// kept elsewhere and don't touch this table.
struct RTSPAuthUsers {
    auth::UserTable table;
};

extern "C" {

RTSP_API int32_t RTSPServerSetAuth(intptr_t serverHandle, const RTSPAuthConfig* config) {
    if (serverHandle <= 0 || ValidateServerHandle(serverHandle) != 0) {
        RtpRtspErrorPrint("Invalid RTSP server handle passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    const auto* server = reinterpret_cast<const RTSPServer*>(serverHandle);
    // A null config isn't stopped here; Configure decides what it means.
    switch (guard::Configure(server, config)) {
        case guard::ConfigureResult::Ok:
            return 0;
        case guard::ConfigureResult::Invalid:
            RtpRtspErrorPrint("Invalid access settings passed\n");
            return RTSP_ERR_INVALID_ARGUMENT;
        case guard::ConfigureResult::NoKey:
            RtpRtspErrorPrint("No key for the login nonces: the random source failed\n");
            return -1;
    }
    return -1;
}

RTSP_API void RTSPGetAuthStats(RTSPAuthStats* stats) {
    if (stats == nullptr) return;
    *stats = guard::Stats();
}

RTSP_API RTSPAuthUsers* RTSPAuthUsersLoad(const char* path, int32_t* errorLine,
                                          const char** errorText) {
    // Either output pointer may be null. Both are written only on failure, so after a successful
    // load they keep their old values.
    auto fail = [&](int32_t line, const char* text) -> RTSPAuthUsers* {
        if (errorLine != nullptr) *errorLine = line;
        if (errorText != nullptr) *errorText = text;
        return nullptr;
    };
    if (path == nullptr) return fail(0, "no file named");
    auto* users = new (std::nothrow) RTSPAuthUsers;
    if (users == nullptr) return fail(0, "out of memory");
    const auth::UsersLoadResult result = auth::ReadUsersFile(path, users->table);
    if (result.error != auth::UsersError::None) {
        // A table that failed to load is dropped whole, so the caller never gets part of a file.
        delete users;
        return fail(int32_t(result.line), auth::UsersErrorText(result.error));
    }
    return users;
}

RTSP_API void RTSPAuthUsersFree(RTSPAuthUsers* users) {
    delete users;
}

RTSP_API int RTSPAuthUsersCredentials(void* users, const char* user, const char* realm,
                                      const char* algorithm, char* ha1Hex, size_t ha1HexSize) {
    if (users == nullptr || user == nullptr || realm == nullptr || algorithm == nullptr ||
        ha1Hex == nullptr) {
        return 1;
    }
    auth::Algorithm alg;
    if (std::strcmp(algorithm, "MD5") == 0) {
        alg = auth::Algorithm::Md5;
    } else if (std::strcmp(algorithm, "SHA-256") == 0) {
        alg = auth::Algorithm::Sha256;
    } else {
        return 1;
    }
    auth::HexHash ha1;
    const auto* table = static_cast<const RTSPAuthUsers*>(users);
    // The lookup must run first, since it fills ha1, whose size is then compared. The strict bound
    // keeps a byte for the terminator: 32 MD5 hex digits need a buffer of at least 33.
    if (!table->table.Lookup(user, realm, alg, ha1) || ha1HexSize <= ha1.size()) return 1;
    std::memcpy(ha1Hex, ha1.View().data(), ha1.size());
    ha1Hex[ha1.size()] = '\0';
    return 0;
}

RTSP_API int32_t RTSPAuthMakeUsersLine(const char* user, const char* realm, const char* password,
                                       char* line, size_t lineSize) {
    // Emptied before any check, so a failed call leaves an empty string, not old text.
    if (line != nullptr && lineSize > 0) line[0] = '\0';
    if (user == nullptr || realm == nullptr || password == nullptr || line == nullptr) {
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    std::string made;
    switch (auth::MakeUsersLine(user, realm, password, made)) {
        case auth::LineError::None:
            break;
        case auth::LineError::HashFailed:
            return -1;
        default:
            return RTSP_ERR_INVALID_ARGUMENT;
    }
    // Equal sizes fail too: 80 characters need 81 bytes. A lineSize of 0 always ends here.
    if (made.size() >= lineSize) {
        auth::Wipe(made.data(), made.size());
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    std::memcpy(line, made.c_str(), made.size() + 1);
    // Wiped before the string releases its memory, which would otherwise keep the text; the
    // too-small exit above needs its own wipe.
    auth::Wipe(made.data(), made.size());
    return 0;
}

}  // extern "C"
