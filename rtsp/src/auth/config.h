// The checks and internal forms of the access settings that applications
// pass as RTSPAuthConfig (rtspserver.h).
#pragma once

#include "rtspserver.h"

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
