/*
 * Turns an Authorization header value into a scheme plus either a token68 or a list of name and
 * value pairs. ParseCredentials trims the value, cuts off the scheme, tries the rest as a token68
 * and hands what is not one to ParamReader, which moves a single cursor through the list and
 * appends to the caller's Credentials as it goes. A failure part way can therefore leave pairs
 * behind, and ParseCredentials wipes and clears them before returning. The character tests name
 * their ASCII ranges outright, so the process locale has no effect on parsing.
 */
#include "auth/params.h"

#include "auth/crypto.h"

namespace auth {

namespace {

bool IsWhite(char c) {
    return c == ' ' || c == '\t';
}

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// tchar (RFC 7230 section 3.2.6).
bool IsTokenChar(char c) {
    if (IsAlnum(c)) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

bool IsToken68Char(char c) {
    return IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
}

// Control characters other than HTAB; DEL included.
bool IsControl(char c) {
    // Plain char may be signed, so without the cast bytes from 0x80 up could compare below 0x20
    // and UTF-8 text would be refused.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
}

// An unquoted value is meant to be a token; we also take the other
// visible characters a careless client might leave unquoted (a path's
// "/" and ":"), stopping only where the list syntax needs to.
bool IsBareValueChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7f && c != ',' && c != '"' && c != '\\';
}

// token68 = 1*( ALPHA / DIGIT / "-" / "." / "_" / "~" / "+" / "/" ) *"="
bool IsToken68(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsToken68Char(s[i])) ++i;
    // Padding alone is no token68. "YWI=" passes, "a=b" stops at the b and fails, and a lone
    // "name=" passes too, so it never reaches the parameter reader.
    if (i == 0) return false;
    while (i < s.size() && s[i] == '=') ++i;
    return i == s.size();
}

std::string_view TrimWhite(std::string_view s) {
    while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

// The parameter list after the scheme. `pos` walks `s`.
class ParamReader {
public:
    ParamReader(std::string_view s, Credentials& out) : s_(s), out_(out) {}

    // Alternates between parameters and separators: after a pair only a comma or the end is
    // accepted, so "a=1 b=2" is BadSyntax while "a=1,,b=2," is fine.
    ParseError Run() {
        while (true) {
            SkipWhite();
            if (AtEnd()) return ParseError::None;
            if (s_[pos_] == ',') {  // empty list element (RFC 7230 section 7)
                ++pos_;
                continue;
            }
            if (ParseError e = OneParam(); e != ParseError::None) return e;
            SkipWhite();
            if (AtEnd()) return ParseError::None;
            if (s_[pos_] != ',') return ParseError::BadSyntax;
            ++pos_;
        }
    }

private:
    bool AtEnd() const { return pos_ >= s_.size(); }
    void SkipWhite() {
        while (!AtEnd() && IsWhite(s_[pos_])) ++pos_;
    }

    ParseError OneParam() {
        const size_t nameStart = pos_;
        while (!AtEnd() && IsTokenChar(s_[pos_])) ++pos_;
        if (pos_ == nameStart) return ParseError::BadSyntax;
        // Lower-casing here lets Find compare exactly and makes "Realm" and "realm" count as
        // duplicates.
        std::string name = Lower(s_.substr(nameStart, pos_ - nameStart));
        SkipWhite();
        if (AtEnd() || s_[pos_] != '=') return ParseError::BadSyntax;
        ++pos_;
        SkipWhite();
        std::string value;
        const ParseError e = AtEnd() || s_[pos_] != '"' ? Bare(value) : Quoted(value);
        if (e != ParseError::None) {
            Wipe(value.data(), value.size());
            return e;
        }
        // Looked up before the append, since afterwards Find would meet the new pair itself. A
        // repeat in a full list is reported as DuplicateParam, not TooLong.
        if (out_.Find(name)) {
            Wipe(value.data(), value.size());
            return ParseError::DuplicateParam;
        }
        if (out_.params.size() >= kMaxParams) {
            Wipe(value.data(), value.size());
            return ParseError::TooLong;
        }
        out_.params.emplace_back(std::move(name), std::move(value));
        return ParseError::None;
    }

    ParseError Bare(std::string& value) {
        const size_t start = pos_;
        while (!AtEnd() && IsBareValueChar(s_[pos_])) ++pos_;
        // The scan stopped at once: a control character gets its own error, while a comma, a stray
        // backslash or the end is BadSyntax. A control character later in the value merely ends
        // it, and Run then refuses what follows as BadSyntax.
        if (pos_ == start) {
            return !AtEnd() && IsControl(s_[pos_]) ? ParseError::ControlCharacter
                                                   : ParseError::BadSyntax;
        }
        if (pos_ - start > kMaxParamValueLength) return ParseError::TooLong;
        value.assign(s_.substr(start, pos_ - start));
        return ParseError::None;
    }

    // quoted-string = DQUOTE *( qdtext / quoted-pair ) DQUOTE
    // quoted-pair   = "\" ( HTAB / SP / VCHAR / obs-text )
    ParseError Quoted(std::string& value) {
        ++pos_;  // opening quote
        while (!AtEnd()) {
            char c = s_[pos_++];
            if (c == '"') return ParseError::None;
            // The escaped character skips the closing-quote test, so \" adds a quote to the value.
            // It still faces the control and length checks below.
            if (c == '\\') {
                if (AtEnd()) break;
                c = s_[pos_++];
            }
            if (IsControl(c)) return ParseError::ControlCharacter;
            // Tested before the append and on unescaped bytes: a value of exactly 1024 fits, and
            // one more byte is TooLong.
            if (value.size() >= kMaxParamValueLength) return ParseError::TooLong;
            value += c;
        }
        return ParseError::UnterminatedQuote;
    }

    std::string_view s_;
    Credentials& out_;
    size_t pos_ = 0;
};

}  // namespace

const char* ParseErrorText(ParseError e) {
    switch (e) {
        case ParseError::None:
            return "ok";
        case ParseError::Empty:
            return "empty credentials";
        case ParseError::BadScheme:
            return "bad authentication scheme";
        case ParseError::BadSyntax:
            return "bad parameter syntax";
        case ParseError::UnterminatedQuote:
            return "unterminated quoted string";
        case ParseError::ControlCharacter:
            return "control character in a value";
        case ParseError::DuplicateParam:
            return "repeated parameter";
        case ParseError::TooLong:
            return "credentials too long";
    }
    return "?";
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool Credentials::SchemeIs(std::string_view name) const {
    return EqualsIgnoreCase(scheme, name);
}

const std::string* Credentials::Find(std::string_view name) const {
    for (const auto& p : params) {
        if (p.first == name) return &p.second;
    }
    return nullptr;
}

Credentials::~Credentials() {
    Wipe(token68.data(), token68.size());
    for (auto& p : params) Wipe(p.second.data(), p.second.size());
}

ParseError ParseCredentials(std::string_view value, Credentials& out) {
    // Cleared ahead of the first check, so an early return cannot leave results of a previous
    // parse in a reused object.
    out.scheme.clear();
    out.token68.clear();
    out.params.clear();
    if (value.size() > kMaxCredentialsLength) return ParseError::TooLong;
    std::string_view s = TrimWhite(value);
    if (s.empty()) return ParseError::Empty;

    size_t i = 0;
    while (i < s.size() && IsTokenChar(s[i])) ++i;
    // The scheme must be followed by white space or the end: "Digest" alone succeeds with no
    // parameters, "Digest,a=1" is BadScheme.
    if (i == 0 || (i < s.size() && !IsWhite(s[i]))) return ParseError::BadScheme;
    out.scheme.assign(s.substr(0, i));
    const std::string_view rest = TrimWhite(s.substr(i));
    if (rest.empty()) return ParseError::None;

    // Tried before the list; a pair with a value is not mistaken for a token68, since something
    // other than '=' follows its '='.
    if (IsToken68(rest)) {
        if (rest.size() > kMaxParamValueLength) {
            out.scheme.clear();
            return ParseError::TooLong;
        }
        out.token68.assign(rest);
        return ParseError::None;
    }
    const ParseError e = ParamReader(rest, out).Run();
    if (e != ParseError::None) {
        out.scheme.clear();
        for (auto& p : out.params) Wipe(p.second.data(), p.second.size());
        out.params.clear();
    }
    return e;
}

}  // namespace auth
