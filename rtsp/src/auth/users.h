// The users file: one account per line,
//
//   user:realm:HA1-MD5[:HA1-SHA-256]
//
// with HA1 = H(user ":" realm ":" password) in hex, '#' comment lines and
// blank lines. Neither user nor realm can hold ':' (Basic could not carry
// it in a user name; RealmIsValid refuses it in a realm). The file holds
// password equivalents, so a refused line is reported by its number and
// kind only, never by its text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "auth/crypto.h"

namespace auth {

enum class UsersError {
    None,
    MissingField,      // fewer than user, realm and one hash; an empty realm
    EmptyUser,         // nothing before the first ':'
    BadHash,           // not 32 (MD5) then 64 (SHA-256) hex digits; a fifth field
    ControlCharacter,  // a control character in the user or realm
    Duplicate,         // the same user and realm twice
    TooLong,           // a line over kMaxUsersLineLength bytes
    TooManyUsers,      // more than kMaxUsers entries
    Unreadable,        // the file could not be read (ReadUsersFile only)
};

constexpr size_t kMaxUsersLineLength = 1024;
constexpr size_t kMaxUsers = 10000;

// Short fixed text, e.g. for "users file line 3: bad hash".
const char* UsersErrorText(UsersError e);

struct UsersLoadResult {
    UsersError error = UsersError::None;
    size_t line = 0;  // 1-based number of the refused line
};

// The accounts, wiped when the table goes away.
class UserTable {
public:
    UserTable() = default;
    UserTable(const UserTable&) = delete;
    UserTable& operator=(const UserTable&) = delete;
    UserTable(UserTable&&) = default;
    UserTable& operator=(UserTable&&) = default;
    ~UserTable();

    // Replaces the contents with the accounts in `text`. On an error the
    // table is left empty: a half-read file must not grant anyone.
    UsersLoadResult Load(std::string_view text);

    // A CredentialLookup: the stored hash for user, realm and algorithm.
    bool Lookup(std::string_view user, std::string_view realm, Algorithm alg, HexHash& ha1) const;
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string user;
        std::string realm;
        HexHash md5;
        HexHash sha256;  // empty when the line had none
    };
    void Clear();

    std::vector<Entry> entries_;
};

// Reads and loads a users file from disk; the buffer is wiped after.
UsersLoadResult ReadUsersFile(const char* path, UserTable& table);

enum class LineError { None, EmptyUser, BadUser, BadRealm, HashFailed };

// One users-file line (no newline) for `user` with `password`: both
// hashes. The user may not be empty nor contain ':' or control
// characters; the realm must pass RealmIsValid.
LineError MakeUsersLine(std::string_view user, std::string_view realm, std::string_view password,
                        std::string& line);

}  // namespace auth
