/*
 * Keeps a locked table from server to its current settings, which are immutable once installed and
 * handed out as shared references. Configure builds a complete new Settings and Replace swaps it
 * in, so a reader sees either the old set or the new one, never a mixture. Replace then waits for
 * the old set's last reference to go. The lockout is a separate shared object, so it can pass from
 * one set to the next.
 */
#include "guard/settings.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "auth/config.h"
#include "auth/crypto.h"
#include "guard/clock.h"
#include "guard/peer.h"
#include "guard/stats.h"

namespace guard {

namespace {

struct Table {
    runtime::RankedMutex lock{runtime::LockRank::kAccessSettings};
    std::map<const RTSPServer*, SettingsRef> servers;
};

// Never destroyed: connection threads may outlive static destruction.
Table& Servers() {
    static auto* table = new Table;
    return *table;
}

// Servers with settings, read without the lock so that a process without
// access control pays nothing per request.
std::atomic<int> gConfigured{0};

bool SameLimits(const auth::LockoutLimits& a, const auth::LockoutLimits& b) {
    return a.maxFailures == b.maxFailures && a.window == b.window && a.lockTime == b.lockTime &&
           a.capacity == b.capacity;
}

// Swaps in `next` (null: none) and waits for the requests that still hold
// the settings it replaced.
void Replace(const RTSPServer* server, SettingsRef next) {
    // Declared outside the locked block so that the old settings are never destroyed while the
    // table lock is held.
    SettingsRef old;
    {
        Table& t = Servers();
        std::lock_guard<runtime::RankedMutex> hold(t.lock);
        auto it = t.servers.find(server);
        if (it != t.servers.end()) {
            old = std::move(it->second);
            if (next) {
                it->second = std::move(next);
            } else {
                t.servers.erase(it);
                gConfigured.fetch_sub(1);
            }
        } else if (next) {
            t.servers.emplace(server, std::move(next));
            gConfigured.fetch_add(1);
        }
    }
    // The weak pointer watches without keeping the settings alive, and the local reference must go
    // first or the loop would never end. If nothing was replaced, the pointer is empty and counts
    // as expired at once. A thread that itself holds the replaced settings must not come here, as
    // it would wait for itself.
    std::weak_ptr<const Settings> watch = old;
    old.reset();
    while (!watch.expired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

bool LockoutBox::Refuses(const auth::PeerAddress& peer, uint64_t now) {
    std::lock_guard<runtime::RankedMutex> hold(lock_);
    return lockout_.Refuses(peer, now);
}

bool LockoutBox::Failure(const auth::PeerAddress& peer, uint64_t now) {
    std::lock_guard<runtime::RankedMutex> hold(lock_);
    return lockout_.Failure(peer, now);
}

void LockoutBox::Success(const auth::PeerAddress& peer) {
    std::lock_guard<runtime::RankedMutex> hold(lock_);
    lockout_.Success(peer);
}

const auth::NonceKey* NonceKey() {
    // Initialised once even when several threads arrive together. A failed attempt is remembered
    // too: later calls return null without trying again.
    static const auth::NonceKey* key = [] {
        std::optional<auth::NonceKey> k = auth::NonceKey::Create(auth::SecureRandom);
        return k ? new auth::NonceKey(*k) : nullptr;
    }();
    return key;
}

ConfigureResult Configure(const RTSPServer* server, const RTSPAuthConfig* config) {
    if (config == nullptr) {
        Replace(server, nullptr);
        return ConfigureResult::Ok;
    }
    // Both checks come before any change, so a rejected configuration leaves the settings in force
    // untouched.
    if (auth::CheckConfig(*config) != auth::ConfigError::None) return ConfigureResult::Invalid;
    if (NonceKey() == nullptr) return ConfigureResult::NoKey;
    auto next = std::make_shared<Settings>();
    next->policy = auth::PolicyFrom(*config);
    next->lookup = auth::LookupFrom(*config);
    next->authorise = config->authorise;
    next->authoriseUserData = config->authoriseUserData;
    next->hideForbidden = config->hideForbidden != 0;
    next->protectOptions = config->protectOptions != 0;
    const auth::LockoutLimits limits = auth::LockoutFrom(*config);
    // The reference in current ends with this if statement, before Replace below. Held any longer,
    // it would keep the old settings alive and Replace would wait forever.
    if (SettingsRef current = SettingsOf(server);
        current && SameLimits(current->lockout->limits(), limits)) {
        // Sharing the box keeps failures counted so far, and addresses already locked out stay so.
        next->lockout = current->lockout;
    } else {
        next->lockout = std::make_shared<LockoutBox>(limits);
    }
    Replace(server, std::move(next));
    return ConfigureResult::Ok;
}

void Forget(const RTSPServer* server) {
    Replace(server, nullptr);
}

SettingsRef SettingsOf(const RTSPServer* server) {
    if (gConfigured.load() == 0) return nullptr;
    Table& t = Servers();
    std::lock_guard<runtime::RankedMutex> hold(t.lock);
    auto it = t.servers.find(server);
    // The reference is copied under the lock, so a concurrent Replace either waits for this caller
    // or has already given it the new settings.
    return it == t.servers.end() ? nullptr : it->second;
}

bool RefusedAtAccept(const RTSPServer* server, const char* peerText) {
    const SettingsRef settings = SettingsOf(server);
    if (!settings) return false;
    // Only asks the lockout; a refused connection is not recorded as another failure.
    if (!settings->lockout->Refuses(PeerKey(peerText), NowSeconds())) return false;
    CountLockoutRefusal();
    return true;
}

}  // namespace guard
