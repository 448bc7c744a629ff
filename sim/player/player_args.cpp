#include "player_args.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace boardsim {
namespace {

// Accepts the text only if strtoll uses all of it and the result lies within low and high;
// otherwise out is left alone.
bool parseNumber(const std::string& text, long long low, long long high, long long& out,
                 int base = 10) {
    // Without this check an empty text would pass as 0, since strtoll stops at once on the closing
    // NUL.
    if (text.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

// The -tv value: colon-separated key=value options.
void parseTvOptions(const std::string& options, PlayerArgs& out) {
    std::istringstream in(options);
    long long v;
    for (std::string option; std::getline(in, option, ':');) {
        const size_t eq = option.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = option.substr(0, eq), value = option.substr(eq + 1);
        const std::string device = "/dev/video";
        // "/dev/video1" gives node 1; "/dev/video" alone leaves an empty number, so the node stays
        // unset.
        if (key == "device" && value.compare(0, device.size(), device) == 0 &&
            parseNumber(value.substr(device.size()), 0, 9999, v))
            out.node = static_cast<int>(v);
        else if (key == "norm")
            out.norm = value;
        else if (key == "width" && parseNumber(value, 0, 100000, v))
            out.width = static_cast<int>(v);
        else if (key == "height" && parseNumber(value, 0, 100000, v))
            out.height = static_cast<int>(v);
    }
}

}  // namespace

PlayerArgs parsePlayerArgs(const std::vector<std::string>& args) {
    PlayerArgs out;
    long long v;
    const std::string tvUrl = "tv:///";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "-wid" && hasValue) {
            // Base 0 lets the window id come in decimal or as 0x hex. The value is consumed even
            // when it is unreadable, so it is not taken for an option.
            if (parseNumber(args[++i], 1, 0xffffffffLL, v, 0))
                out.window = static_cast<unsigned long>(v);
        } else if (a == "-tv" && hasValue) {
            parseTvOptions(args[++i], out);
        } else if (a == "-vf" || a == "-vo") {
            ++i;  // their values are not ours
        } else if (a.compare(0, tvUrl.size(), tvUrl) == 0 &&
                   parseNumber(a.substr(tvUrl.size()), 0, 99, v)) {
            out.input = static_cast<int>(v);
        }
    }
    return out;
}

std::string playerLabel(const PlayerArgs& a) {
    return "video" + std::to_string(a.node) + " in" + std::to_string(a.input) + " " + a.norm + " " +
           std::to_string(a.width) + "x" + std::to_string(a.height);
}

uint32_t playerColour(int node) {
    // Colours repeat after eight nodes, so node 9 shares that of node 1; an unset node of -1 is
    // painted as node 0.
    static const uint32_t palette[8] = {0xc03030, 0x30a030, 0x3050c0, 0xc0a020,
                                        0xa030a0, 0x20a0a0, 0xe07020, 0x707070};
    return palette[(node < 0 ? 0 : node) % 8];
}

std::string playerLogLine(const std::vector<std::string>& argv) {
    std::string line = "player";
    for (const std::string& a : argv) {
        line += ' ';
        if (a.empty() || a.find_first_of(" \t\n") != std::string::npos)
            line += "'" + a + "'";
        else
            line += a;
    }
    return line;
}

}  // namespace boardsim
