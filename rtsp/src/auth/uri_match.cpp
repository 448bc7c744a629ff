/*
 * Decides whether the URI a client signed may stand for the one it requests. UriMatches goes from
 * the narrowest test to the widest: equal bytes, equal resource paths, then a track below the base
 * URL. ResourcePath returns a view into its argument, so the caller's string must outlive the
 * result.
 */
#include "auth/uri_match.h"

namespace auth {

namespace {

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) (RFC 3986 section 3.1)
size_t SchemeLength(std::string_view uri) {
    size_t i = 0;
    while (i < uri.size()) {
        const char c = uri[i];
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool more = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(alpha || (i > 0 && more))) break;
        ++i;
    }
    return i;
}

}  // namespace

std::string_view ResourcePath(std::string_view uri) {
    const size_t scheme = SchemeLength(uri);
    if (scheme > 0 && uri.substr(scheme).starts_with("://")) {
        // The authority ends at the path, the query or the fragment.
        const size_t authority = scheme + 3;
        const size_t end = uri.find_first_of("/?#", authority);
        uri = end == std::string_view::npos ? std::string_view() : uri.substr(end);
    }
    // Only one slash goes, so "/live//" becomes "/live/" and "/" becomes empty.
    if (uri.ends_with('/')) uri.remove_suffix(1);
    return uri;
}

bool UriMatches(std::string_view digestUri, std::string_view requestUri, std::string_view baseUrl) {
    if (digestUri.empty() || requestUri.empty()) return false;
    if (digestUri == requestUri) return true;
    if (digestUri == "*" || requestUri == "*") return false;

    const std::string_view signedPath = ResourcePath(digestUri);
    const std::string_view requestPath = ResourcePath(requestUri);
    if (signedPath == requestPath) return true;

    // Under base "/live", "/live/track1" passes and "/live2" fails for want of the slash.
    if (baseUrl.empty()) return false;
    const std::string_view basePath = ResourcePath(baseUrl);
    if (signedPath != basePath) return false;
    // A track of the base: "/live" + "/" + at least one character.
    return requestPath.size() > basePath.size() + 1 && requestPath.starts_with(basePath) &&
           requestPath[basePath.size()] == '/';
}

}  // namespace auth
