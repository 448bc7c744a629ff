// The streamer's access control: the users file given with --users, and
// the `passwd` subcommand that makes one of its lines.
#pragma once

#include <cstdint>
#include <string>

#include "rtspserver.h"

namespace streamer {

// `rtsp-file-streamer passwd [--realm REALM] USER`: reads the password
// from the terminal without echo (twice), or one line from standard input
// when that is not a terminal, and prints the users-file line. Never takes
// the password from the command line. Returns the exit status.
int RunPasswd(int argc, char** argv);

// The RTSP_AUTH_* bits of an `--auth-schemes` list: names among
// "digest-sha256", "digest-md5" and "basic", separated by commas. False
// after printing why for an empty list, an empty or unknown name.
bool ParseAuthSchemes(const std::string& list, unsigned& schemes);

// Loads `usersPath` and turns access control on for `server` with
// `realm`, offering `schemes` (RTSP_AUTH_* bits; 0 offers all, Basic only
// over TLS). The table is kept until ReleaseUsers. False after printing
// why (a bad line by its number, never its text).
bool ProtectServer(intptr_t server, const std::string& usersPath, const std::string& realm,
                   unsigned schemes);

// Frees the table, once the server that used it has been shut down.
void ReleaseUsers();

}  // namespace streamer
