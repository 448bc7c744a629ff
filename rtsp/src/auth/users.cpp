/*
 * Loads password-hash accounts from text into a table, answers lookups against it, and formats new
 * account lines. ReadUsersFile gathers a whole file in memory and passes it to UserTable::Load,
 * which cuts it into lines, has ParseLine split and check the account lines, and copies the
 * accepted fields into the table. Loading is all or nothing: the first refused line empties the
 * table and ends the load. MakeUsersLine works the other way and produces the same colon-separated
 * form with both hashes.
 */
#include "auth/users.h"

#include <cstdio>

#include "auth/digest.h"
#include "auth/policy.h"

namespace auth {

namespace {

bool HasControl(std::string_view s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

std::string_view Trim(std::string_view s) {
    // '\r' is included so that files with CRLF line ends load, as Load splits at '\n' only.
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && white(s.front())) s.remove_prefix(1);
    while (!s.empty() && white(s.back())) s.remove_suffix(1);
    return s;
}

struct ParsedLine {
    std::string_view user, realm;
    HexHash md5, sha256;
};

UsersError ParseLine(std::string_view line, ParsedLine& out) {
    std::string_view fields[4];
    size_t count = 0;
    while (true) {
        const size_t colon = line.find(':');
        // Tested before the store, which keeps the index inside fields[4]. A trailing colon after
        // the MD5 hash makes an empty fourth field, refused below as BadHash.
        if (count == 4) return UsersError::BadHash;  // a fifth field
        fields[count++] = line.substr(0, colon);
        if (colon == std::string_view::npos) break;
        line.remove_prefix(colon + 1);
    }
    if (count < 3) return UsersError::MissingField;
    out.user = fields[0];
    out.realm = fields[1];
    if (out.user.empty()) return UsersError::EmptyUser;
    if (out.realm.empty()) return UsersError::MissingField;
    if (HasControl(out.user) || HasControl(out.realm)) return UsersError::ControlCharacter;
    if (fields[2].size() != 32 || !out.md5.Assign(fields[2])) return UsersError::BadHash;
    if (count == 4 && (fields[3].size() != 64 || !out.sha256.Assign(fields[3]))) {
        return UsersError::BadHash;
    }
    return UsersError::None;
}

}  // namespace

const char* UsersErrorText(UsersError e) {
    switch (e) {
        case UsersError::None:
            return "ok";
        case UsersError::MissingField:
            return "missing field";
        case UsersError::EmptyUser:
            return "empty user name";
        case UsersError::BadHash:
            return "bad hash";
        case UsersError::ControlCharacter:
            return "control character";
        case UsersError::Duplicate:
            return "user listed twice for one realm";
        case UsersError::TooLong:
            return "line too long";
        case UsersError::TooManyUsers:
            return "too many users";
        case UsersError::Unreadable:
            return "cannot read the file";
    }
    return "?";
}

UserTable::~UserTable() {
    Clear();
}

void UserTable::Clear() {
    for (Entry& e : entries_) {
        Wipe(e.user.data(), e.user.size());
        Wipe(e.realm.data(), e.realm.size());
    }
    entries_.clear();
}

UsersLoadResult UserTable::Load(std::string_view text) {
    Clear();
    UsersLoadResult result;
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        UsersError error = UsersError::None;
        ParsedLine parsed;
        const std::string_view line = Trim(raw);
        // Measured before trimming and ahead of the comment test, so an overlong comment or blank
        // line is refused too.
        if (raw.size() > kMaxUsersLineLength) {
            error = UsersError::TooLong;
        } else if (line.empty() || line.front() == '#') {
            continue;
        } else if ((error = ParseLine(line, parsed)) == UsersError::None) {
            HexHash existing;
            // MD5 is the algorithm to ask for, because ParseLine demands that hash on every
            // account line, while SHA-256 may be absent and would hide a duplicate. Each account
            // scans the table so far, about 50 million comparisons for 10000 users.
            if (Lookup(parsed.user, parsed.realm, Algorithm::Md5, existing)) {
                error = UsersError::Duplicate;
            } else if (entries_.size() >= kMaxUsers) {
                error = UsersError::TooManyUsers;
            }
        }
        if (error != UsersError::None) {
            Clear();
            return {error, number};
        }
        entries_.push_back(
            {std::string(parsed.user), std::string(parsed.realm), parsed.md5, parsed.sha256});
    }
    return result;
}

bool UserTable::Lookup(std::string_view user, std::string_view realm, Algorithm alg,
                       HexHash& ha1) const {
    for (const Entry& e : entries_) {
        if (e.user == user && e.realm == realm) {
            const HexHash& h = alg == Algorithm::Md5 ? e.md5 : e.sha256;
            // A missing SHA-256 hash reads as no such account, and ha1 keeps its old value.
            if (h.empty()) return false;
            ha1 = h;
            return true;
        }
    }
    return false;
}

UsersLoadResult ReadUsersFile(const char* path, UserTable& table) {
    // Clear is private, so an empty Load does the emptying; a file that cannot be read then leaves
    // no earlier accounts in force.
    table.Load({});
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return {UsersError::Unreadable, 0};
    // Bounded by what the table may hold, so a wrong path (a device, a
    // huge file) cannot make us read without end.
    constexpr size_t kMaxFileBytes = kMaxUsers * (kMaxUsersLineLength + 1);
    std::string text;
    text.reserve(64 * 1024);
    char chunk[4096];
    bool tooBig = false;
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        // The limit is 10000 * 1025 = 10250000 bytes, each line counted with its newline, and it
        // is tested before the chunk is added.
        if (text.size() + n > kMaxFileBytes) {
            tooBig = true;
            break;
        }
        text.append(chunk, n);
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart and has to run
    // before fclose.
    const bool failed = std::ferror(f);
    std::fclose(f);
    Wipe(chunk, sizeof chunk);
    UsersLoadResult r;
    if (failed) {
        r = {UsersError::Unreadable, 0};
    } else if (tooBig) {
        r = {UsersError::TooManyUsers, 0};
    } else {
        r = table.Load(text);
    }
    Wipe(text.data(), text.size());
    return r;
}

LineError MakeUsersLine(std::string_view user, std::string_view realm, std::string_view password,
                        std::string& line) {
    line.clear();
    if (user.empty()) return LineError::EmptyUser;
    // The user is held to 1024 / 4 = 256 bytes and the realm to 256. Two hashes of 32 and 64
    // digits plus three colons add 99, so the line is at most 611 bytes, under the length Load
    // accepts.
    if (user.find(':') != std::string_view::npos || HasControl(user) ||
        user.size() > kMaxUsersLineLength / 4) {
        return LineError::BadUser;
    }
    if (!RealmIsValid(realm)) return LineError::BadRealm;
    HexHash md5, sha256;
    if (!PasswordHa1(Algorithm::Md5, user, realm, password, md5) ||
        !PasswordHa1(Algorithm::Sha256, user, realm, password, sha256)) {
        return LineError::HashFailed;
    }
    line.reserve(user.size() + realm.size() + 100);
    line.append(user).append(":").append(realm).append(":");
    line.append(md5.View()).append(":").append(sha256.View());
    return LineError::None;
}

}  // namespace auth
