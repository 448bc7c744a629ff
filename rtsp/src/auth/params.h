// The Authorization header value (RFC 7235 section 2.1):
//
//   credentials = auth-scheme [ 1*SP ( token68 / #auth-param ) ]
//   auth-param  = token BWS "=" BWS ( token / quoted-string )
//
// Parsed once into a scheme and either a token68 (Basic) or a list of
// named parameters (Digest). Quoted strings are unescaped here; names are
// compared case-insensitively; a repeated name refuses the whole value,
// since two different answers to one field leave no safe choice.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace auth {

// Bounds on what a peer may send. Real values are far shorter: a Digest
// header from ffmpeg or GStreamer is under 400 bytes.
constexpr size_t kMaxCredentialsLength = 4096;
constexpr size_t kMaxParamValueLength = 1024;
constexpr size_t kMaxParams = 16;

enum class ParseError {
    None,
    Empty,              // nothing but white space
    BadScheme,          // the scheme is not a token
    BadSyntax,          // a parameter is not name=value, or junk follows one
    UnterminatedQuote,  // a quoted string runs to the end
    ControlCharacter,   // a control character inside a value
    DuplicateParam,     // one name twice
    TooLong,            // the whole value, one value, or the parameter count
};

// Short fixed text for a log line; never carries anything from the input.
const char* ParseErrorText(ParseError e);

struct Credentials {
    std::string scheme;  // as sent; compare with SchemeIs()
    // Basic: the token68 after the scheme (white space trimmed).
    std::string token68;
    // Digest: name (lower-cased) and unescaped value, in the order sent.
    std::vector<std::pair<std::string, std::string>> params;

    bool SchemeIs(std::string_view name) const;
    // The value of `name` (lower case), or nullptr when absent.
    const std::string* Find(std::string_view name) const;
    // Wipes the values: they carry the response or the Basic password.
    ~Credentials();
};

// Parses one Authorization value. On failure `out` is left empty.
ParseError ParseCredentials(std::string_view value, Credentials& out);

// Case-insensitive ASCII comparison, for schemes, names and algorithms.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace auth
