// Proposed C form of the authentication settings, for the public header
// once the connection code uses them. Kept internal until then; plain C
// (no C++ types) so it can move to rtspserver.h unchanged.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Schemes a server offers (bits of RTSPAuthConfig.schemes). */
enum {
    RTSP_AUTH_DIGEST_SHA256 = 1 << 0,
    RTSP_AUTH_DIGEST_MD5 = 1 << 1,
    RTSP_AUTH_BASIC = 1 << 2, /* over TLS, or plain TCP if allowBasicOnPlainTcp */
};

/* Gives the stored HA1 = H(user ":" realm ":" password) as hex for
 * `algorithm` ("MD5": 32 digits, "SHA-256": 64) into `ha1Hex` (room for
 * `ha1HexSize` bytes, NUL included). Returns 0 when found, non-zero when
 * there is no such user or no hash for that algorithm. Called from
 * connection threads, possibly at once: it must be thread-safe. The
 * library wipes the buffer after use and never prints it. */
typedef int (*RTSPAuthCredentialsFn)(void* userData, const char* user, const char* realm,
                                     const char* algorithm, char* ha1Hex, size_t ha1HexSize);

/* After a successful login: may `user` send `method` to the session
 * `sessionName` (empty for OPTIONS and for URLs that name no session)
 * from `peerAddress` (numeric text)? Returns 0 to allow, non-zero to
 * deny (403, or 404 with hideForbidden). */
typedef int (*RTSPAuthAuthoriseFn)(void* userData, const char* user, const char* sessionName,
                                   const char* method, const char* peerAddress);

typedef struct RTSPAuthConfig {
    const char* realm;                 /* required; no control characters */
    RTSPAuthCredentialsFn credentials; /* required */
    void* credentialsUserData;
    RTSPAuthAuthoriseFn authorise; /* optional: NULL allows every logged-in user */
    void* authoriseUserData;
    unsigned schemes;         /* RTSP_AUTH_* bits; 0 means all three */
    int allowBasicOnPlainTcp; /* default 0: Basic only over TLS */
    int hideForbidden;        /* answer 404 instead of 403 when denied */
    int protectOptions;       /* default 0: OPTIONS answered without login */
    /* Lockout; 0 takes the default shown. */
    unsigned lockoutFailures;     /* 10: failures allowed within the window */
    unsigned lockoutWindowSec;    /* 60 */
    unsigned lockoutSeconds;      /* 60 */
    unsigned lockoutMaxAddresses; /* 1024 */
} RTSPAuthConfig;

#ifdef __cplusplus
}

#include "auth/lockout.h"
#include "auth/policy.h"
#include "auth/verify.h"

namespace auth {

enum class ConfigError { None, NoRealm, BadRealm, NoCredentials, NoScheme };

const char* ConfigErrorText(ConfigError e);
ConfigError CheckConfig(const RTSPAuthConfig& c);

// The internal forms of a checked configuration. The lookup keeps
// `c.credentials` and its user data, not `c`.
Policy PolicyFrom(const RTSPAuthConfig& c);
CredentialLookup LookupFrom(const RTSPAuthConfig& c);
LockoutLimits LockoutFrom(const RTSPAuthConfig& c);

}  // namespace auth
#endif
