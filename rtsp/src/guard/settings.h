// The access settings of each server (RTSPServerSetAuth), looked up by
// the server record's address, and what goes with them: the lockout of
// addresses that keep failing, and the process's nonce key.
//
// A request takes a reference to the settings in force and keeps it until
// it is answered, so that a change (or RTSPServerSetAuth(null)) never pulls
// them from under a running callback; the change waits for those
// references to go before it returns.
#pragma once

#include <cstdint>
#include <memory>

#include "auth/lockout.h"
#include "auth/nonce.h"
#include "auth/peer.h"
#include "auth/policy.h"
#include "auth/verify.h"
#include "rtspserver.h"
#include "runtime/lock.h"

namespace guard {

// One server's lockout, behind its own lock.
class LockoutBox {
public:
    explicit LockoutBox(const auth::LockoutLimits& limits) : limits_(limits), lockout_(limits) {}
    const auth::LockoutLimits& limits() const { return limits_; }
    bool Refuses(const auth::PeerAddress& peer, uint64_t now);
    bool Failure(const auth::PeerAddress& peer, uint64_t now);
    void Success(const auth::PeerAddress& peer);

private:
    runtime::RankedMutex lock_{runtime::LockRank::kAccessLockout};
    const auth::LockoutLimits limits_;
    auth::Lockout lockout_;
};

struct Settings {
    auth::Policy policy;
    auth::CredentialLookup lookup;
    RTSPAuthAuthoriseFn authorise = nullptr;
    void* authoriseUserData = nullptr;
    bool hideForbidden = false;
    bool protectOptions = false;
    std::shared_ptr<LockoutBox> lockout;
};
using SettingsRef = std::shared_ptr<const Settings>;

enum class ConfigureResult { Ok, Invalid, NoKey };

// Installs `config` for `server` (null: access control off), then waits
// until no request holds the settings it replaced. The lockout is kept
// across a change that leaves its limits as they were.
ConfigureResult Configure(const RTSPServer* server, const RTSPAuthConfig* config);
// Drops the server's settings (its shutdown, once its connections ended).
void Forget(const RTSPServer* server);
// The settings in force, or null when access control is off.
SettingsRef SettingsOf(const RTSPServer* server);

// Whether a connection from `peerText` must be closed as it is accepted:
// access control is on and the address is locked out. Counts the refusal.
bool RefusedAtAccept(const RTSPServer* server, const char* peerText);

// The per-process nonce key, made on first use; null when the random
// source failed.
const auth::NonceKey* NonceKey();

}  // namespace guard
