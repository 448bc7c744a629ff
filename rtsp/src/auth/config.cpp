/*
 * Checks an application's RTSPAuthConfig and turns it into the policy, credential lookup and
 * lockout limits used internally. CheckConfig reports the first problem it finds and is meant to
 * run before the three conversions, which report no errors themselves. Zero in a numeric setting
 * selects the default.
 */
#include "auth/config.h"

#include <string>

namespace auth {

// CheckConfig and PolicyFrom apply the internal masks straight to the public bits, with no
// translation, so the values must agree.
static_assert(uint32_t(RTSP_AUTH_DIGEST_SHA256) == uint32_t(kDigestSha256) &&
                  uint32_t(RTSP_AUTH_DIGEST_MD5) == uint32_t(kDigestMd5) &&
                  uint32_t(RTSP_AUTH_BASIC) == uint32_t(kBasic),
              "the public scheme bits are the policy's");

const char* ConfigErrorText(ConfigError e) {
    switch (e) {
        case ConfigError::None:
            return "ok";
        case ConfigError::NoRealm:
            return "no realm";
        case ConfigError::BadRealm:
            return "realm empty, too long or with control characters";
        case ConfigError::NoCredentials:
            return "no credentials callback";
        case ConfigError::NoScheme:
            return "no known scheme";
    }
    return "?";
}

ConfigError CheckConfig(const RTSPAuthConfig& c) {
    if (!c.realm) return ConfigError::NoRealm;
    if (!RealmIsValid(c.realm)) return ConfigError::BadRealm;
    if (!c.credentials) return ConfigError::NoCredentials;
    // Zero asks for all schemes and is no error. Unknown bits next to a known one pass here, and
    // PolicyFrom drops them.
    if (c.schemes != 0 && (c.schemes & kAllSchemes) == 0) return ConfigError::NoScheme;
    return ConfigError::None;
}

Policy PolicyFrom(const RTSPAuthConfig& c) {
    Policy p;
    p.realm = c.realm ? c.realm : "";
    p.schemes = c.schemes == 0 ? kAllSchemes : (c.schemes & kAllSchemes);
    p.basicOnPlainTcp = c.allowBasicOnPlainTcp != 0;
    return p;
}

CredentialLookup LookupFrom(const RTSPAuthConfig& c) {
    // The lambda copies both pointers, so what `userData` points to must stay valid for as long as
    // the lookup is in use.
    const RTSPAuthCredentialsFn fn = c.credentials;
    void* const userData = c.credentialsUserData;
    if (!fn) return {};
    return
        [fn, userData](std::string_view user, std::string_view realm, Algorithm alg, HexHash& ha1) {
            // The callback takes C strings: a name with a NUL in it could
            // only be cut short into someone else's, so it finds nobody.
            if (user.find('\0') != std::string_view::npos) return false;
            const std::string u(user), r(realm);
            // Holds the 64 digits of a SHA-256 hash and their NUL, with one byte to spare.
            char buf[65 + 1] = {};
            const bool found =
                fn(userData, u.c_str(), r.c_str(), AlgorithmName(alg), buf, sizeof buf) == 0;
            // A callback that fills the buffer without ending the string would otherwise let the
            // string_view below read past it.
            buf[sizeof buf - 1] = '\0';
            const bool ok = found && ha1.Assign(std::string_view(buf));
            Wipe(buf, sizeof buf);
            return ok;
        };
}

LockoutLimits LockoutFrom(const RTSPAuthConfig& c) {
    // Starts from the LockoutLimits defaults, so a lockoutFailures of 0 leaves maxFailures at 10.
    LockoutLimits l;
    if (c.lockoutFailures) l.maxFailures = c.lockoutFailures;
    if (c.lockoutWindowSec) l.window = c.lockoutWindowSec;
    if (c.lockoutSeconds) l.lockTime = c.lockoutSeconds;
    if (c.lockoutMaxAddresses) l.capacity = c.lockoutMaxAddresses;
    return l;
}

}  // namespace auth
