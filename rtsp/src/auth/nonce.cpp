/*
 * Makes and checks Digest nonces that carry their own issue time, and keeps use counts for recent
 * ones. Issue joins time, salt and a MAC that also covers the peer address, so nothing has to be
 * stored when a nonce goes out. Open recomputes the MAC and returns a NonceInfo only on a match;
 * it does not judge age. Fresh and CountIsNew make the later checks on that NonceInfo, and Accept
 * records a use.
 */
#include "auth/nonce.h"

#include <cstring>

#include "auth/base64.h"

namespace auth {

namespace {

constexpr size_t kHeadSize = 16;  // time + salt
// 16 + 32 = 48 bytes divide evenly by 3, so the text is exactly 48 / 3 * 4 = 64 characters and
// needs no padding.
constexpr size_t kNonceBytes = kHeadSize + 32;
constexpr size_t kNonceTextLength = kNonceBytes / 3 * 4;
// Keeps these MACs apart from any other use of the same key.
constexpr char kLabel[] = "rtsp digest nonce v1";

// Writes the high byte first, whatever the machine's byte order; 258 ends in the bytes 1, 2.
// GetTime must read the same order.
void PutTime(uint8_t* p, uint64_t t) {
    for (int i = 7; i >= 0; --i, t >>= 8) p[i] = uint8_t(t);
}

uint64_t GetTime(const uint8_t* p) {
    uint64_t t = 0;
    for (int i = 0; i < 8; ++i) t = (t << 8) | p[i];
    return t;
}

}  // namespace

std::optional<NonceKey> NonceKey::Create(const RandomSource& random) {
    NonceKey k;
    if (!random || !random(k.key_)) return std::nullopt;
    return k;
}

bool NonceKey::Mac(const uint8_t (&head)[16], const PeerAddress& peer,
                   std::array<uint8_t, 32>& out) const {
    const uint8_t peerLength = peer.length;
    // The length byte tells the MAC how many address bytes follow, and the label goes in without
    // its NUL.
    return HmacSha256(key_,
                      {{reinterpret_cast<const uint8_t*>(kLabel), sizeof kLabel - 1},
                       {head, kHeadSize},
                       {&peerLength, 1},
                       peer.View()},
                      out);
}

std::string NonceKey::Issue(uint64_t now, const PeerAddress& peer,
                            const RandomSource& random) const {
    uint8_t head[kHeadSize];
    PutTime(head, now);
    // The salt makes two nonces differ even when the same peer gets both at the same time. On
    // failure the result is empty, which BuildChallenges refuses for Digest.
    if (!random || !random(std::span<uint8_t>(head + 8, 8))) return {};
    std::array<uint8_t, 32> mac;
    if (!Mac(head, peer, mac)) return {};
    uint8_t bytes[kNonceBytes];
    std::memcpy(bytes, head, kHeadSize);
    std::memcpy(bytes + kHeadSize, mac.data(), mac.size());
    return EncodeBase64Url(bytes);
}

std::optional<NonceInfo> NonceKey::Open(std::string_view nonce, const PeerAddress& peer) const {
    if (nonce.size() != kNonceTextLength) return std::nullopt;
    const auto bytes = DecodeBase64Url(nonce);
    if (!bytes || bytes->size() != kNonceBytes) return std::nullopt;
    uint8_t head[kHeadSize];
    std::memcpy(head, bytes->data(), kHeadSize);
    std::array<uint8_t, 32> mac;
    if (!Mac(head, peer, mac)) return std::nullopt;
    const std::string_view sent(reinterpret_cast<const char*>(bytes->data()) + kHeadSize, 32);
    const std::string_view expected(reinterpret_cast<const char*>(mac.data()), 32);
    // The time and id are read out only after the MAC matches, so a nonce altered or sent from
    // another address yields no info.
    if (!ConstantTimeEqual(sent, expected)) return std::nullopt;
    NonceInfo info;
    std::memcpy(info.id.data(), head, kHeadSize);
    info.issued = GetTime(head);
    return info;
}

const NonceCounts::Slot* NonceCounts::Find(const NonceId& id) const {
    for (const Slot& s : slots_) {
        if (s.used && s.id == id) return &s;
    }
    return nullptr;
}

bool NonceCounts::Fresh(const NonceInfo& info, uint64_t now) const {
    // Testing `issued <= now` first keeps the unsigned subtraction from wrapping and refuses a
    // time in the future.
    if (info.issued <= now && now - info.issued < kNonceLifetimeSeconds) return true;
    // An older nonce stays fresh while its last accepted use is recent, so a busy session keeps
    // its nonce. Once its slot is reused, only the issue time counts.
    const Slot* s = Find(info.id);
    return s && s->lastUsed <= now && now - s->lastUsed < kNonceLifetimeSeconds;
}

bool NonceCounts::CountIsNew(const NonceInfo& info, uint32_t nc) const {
    if (nc == 0) return true;
    const Slot* s = Find(info.id);
    // Counts must rise but may skip: after 5, another 5 or a 3 is refused, while 6 or 9 passes. A
    // nonce with no slot has nothing to compare with.
    return !s || nc > s->lastNc;
}

void NonceCounts::Accept(const NonceInfo& info, uint32_t nc, uint64_t now) {
    Slot* target = const_cast<Slot*>(Find(info.id));
    if (!target) {
        // An empty slot, else the one used longest ago.
        target = &slots_[0];
        for (Slot& s : slots_) {
            if (!s.used) {
                target = &s;
                break;
            }
            if (s.lastUsed < target->lastUsed) target = &s;
        }
        *target = Slot{true, info.id, 0, now};
    }
    // An answer without a count passes 0, which leaves lastNc alone and only renews lastUsed.
    if (nc > target->lastNc) target->lastNc = nc;
    target->lastUsed = now;
}

}  // namespace auth
