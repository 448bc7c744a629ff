#include "state.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace boardsim {
namespace {

constexpr const char* kBoardNames[] = {"drissa", "wumbel",      "torvicplus",
                                       "torvic", "quelbarplus", "none"};

// V4L2 standard sets as the driver reports them per input.
constexpr uint64_t kStdNtscM = 0x00001000;
constexpr uint64_t kStdPal = 0x000000ff;

bool parseInt(const std::string& text, int64_t& out, int64_t low, int64_t high) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

bool parseInt(const std::string& text, int& out, int low, int high) {
    int64_t v;
    if (!parseInt(text, v, low, high)) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseStandardSet(const std::string& text, uint64_t& out) {
    if (text == "ntsc")
        out = kStdNtscM;
    else if (text == "pal")
        out = kStdPal;
    else if (text == "none")
        out = 0;
    else {
        if (text.size() < 3 || text.compare(0, 2, "0x") != 0) return false;
        errno = 0;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text.c_str(), &end, 16);
        if (errno != 0 || *end != '\0') return false;
        out = v;
    }
    return true;
}

std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%" PRIx64, v);
    return buf;
}

std::string toHex(const void* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

bool fromHex(const std::string& text, void* data, size_t size) {
    if (text.size() != size * 2) return false;
    auto* bytes = static_cast<unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = text[2 * i + k];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            v = v * 16 + d;
        }
        bytes[i] = static_cast<unsigned char>(v);
    }
    return true;
}

template <size_t N>
bool parseIntList(const std::vector<std::string>& words, std::array<int32_t, N>& out, int64_t low,
                  int64_t high) {
    if (words.size() != N + 1) return false;
    std::array<int32_t, N> values{};
    for (size_t i = 0; i < N; ++i) {
        int64_t v;
        if (!parseInt(words[i + 1], v, low, high)) return false;
        values[i] = static_cast<int32_t>(v);
    }
    out = values;
    return true;
}

template <size_t N>
std::string joinInts(const std::array<int32_t, N>& values) {
    std::string out;
    for (size_t i = 0; i < N; ++i) out += (i ? " " : "") + std::to_string(values[i]);
    return out;
}

bool validFaultKind(const std::string& kind) {
    if (kind == "fail" || kind == "one") return true;
    int64_t v;
    return kind.compare(0, 7, "cbsize=") == 0 && parseInt(kind.substr(7), v, INT32_MIN, INT32_MAX);
}

bool validFaultTarget(const std::string& target) {
    if (target.empty()) return false;
    for (char c : target)
        if (c <= ' ' || c == '#') return false;
    return true;
}

}  // namespace

const char* boardName(Board board) {
    return kBoardNames[static_cast<int>(board)];
}

bool parseBoard(const std::string& name, Board& board) {
    for (int i = 0; i < 6; ++i)
        if (name == kBoardNames[i]) {
            board = static_cast<Board>(i);
            return true;
        }
    return false;
}

quelbar_all_config_arg defaultQuelbarConfig() {
    quelbar_all_config_arg c{};
    c.cbSize = QUELBAR_ALL_CONFIG_SIZE;
    c.quelbar_video_standard = VIDEO_STANDARDS_NTSC;
    c._quelbar_interleaved_arg.chip_rev = 1;
    c._quelbar_interleaved_arg.interleaved_pll_freq = 108;
    for (int port = 0; port < 4; ++port)
        c._quelbar_interleaved_arg.interleaved_output_rate[port] = 1;
    for (int cam = 0; cam < 16; ++cam) {
        quelbar_color_arg& colour = c._quelbar_color_arg[cam];
        colour.current_video_encoder_channel = cam;
        colour.my_quelbar_video_color = {5000, 5000, 50, 5000, 5000};
    }
    return c;
}

State::State() : config(defaultQuelbarConfig()) {
    for (int i = 0; i < 16; ++i) {
        frameChannels[i] = i;
        videoLost[i] = 1;
        videoStandard[i] = VIDEO_STANDARDS_NTSC;
    }
    for (PluginCard& card : plugin) card.standardSet.fill(kStdNtscM);
}

int State::effectiveAsoundCard() const {
    if (!asoundDefault) return asoundCard;
    switch (board) {
        case Board::Drissa:
        case Board::Wumbel:
        case Board::TorvicPlus:
        case Board::Torvic:
            return 0;
        default:
            return kAsoundNoCard;
    }
}

std::array<int32_t, kColourControls> State::colourOf(int node) const {
    const auto it = colour.find(node);
    if (it != colour.end()) return it->second;
    return {kDefaultColour, kDefaultColour, kDefaultColour, kDefaultColour};
}

bool applyStateLine(State& state, const std::string& rawLine, std::string& error) {
    std::string line = rawLine.substr(0, rawLine.find('#'));
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return true;

    const std::string& key = w[0];
    State s = state;  // applied to a copy so that a bad line changes nothing
    bool ok = false;
    int card = 0, input = 0, node = 0;

    if (key == "board") {
        ok = w.size() == 2 && parseBoard(w[1], s.board);
    } else if (key == "board_cards") {
        ok = w.size() == 2 && parseInt(w[1], s.boardCards, 1, 2);
    } else if (key == "vq3310_id" || key == "vq3350_id") {
        int64_t v;
        ok = w.size() == 2 && parseInt(w[1], v, -1, UINT32_MAX);
        if (ok) (key == "vq3310_id" ? s.vq3310Id : s.vq3350Id) = v;
    } else if (key == "querycap_card") {
        // The rest of the line, so that names with spaces can be given.
        const size_t start = line.find_first_not_of(" \t", line.find(key) + key.size());
        std::string name = start == std::string::npos ? "" : line.substr(start);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
            name.pop_back();
        ok = name.size() < 32;
        if (ok) {
            s.querycapOverride = name != "-";
            s.querycapCard = s.querycapOverride ? name : "";
        }
    } else if (key == "asound_card") {
        ok = w.size() == 2;
        if (ok) {
            s.asoundDefault = w[1] == "default";
            if (w[1] == "nocard")
                s.asoundCard = kAsoundNoCard;
            else if (w[1] == "missing")
                s.asoundCard = kAsoundMissing;
            else if (!s.asoundDefault)
                ok = parseInt(w[1], s.asoundCard, 0, 31);
        }
    } else if (key == "quelbar_config") {
        ok = w.size() == 2 && fromHex(w[1], &s.config, sizeof s.config);
    } else if (key == "quelbar_frame_channels") {
        ok = parseIntList(w, s.frameChannels, INT32_MIN, INT32_MAX);
    } else if (key == "quelbar_preview_channels") {
        ok = parseIntList(w, s.previewChannels, INT32_MIN, INT32_MAX);
    } else if (key == "quelbar_frame_mode") {
        ok = w.size() == 2 && (w[1] == "none" || w[1] == "16cif" || w[1] == "4d1");
        if (ok) s.frameMode = w[1];
    } else if (key == "quelbar_init_evk" || key == "quelbar_init_audio") {
        ok = w.size() == 2 &&
             parseInt(w[1], key == "quelbar_init_evk" ? s.initEvkCount : s.initAudioCount, 0,
                      INT32_MAX);
    } else if (key == "video_lost") {
        ok = parseIntList(w, s.videoLost, INT32_MIN, INT32_MAX);
    } else if (key == "video_standard") {
        ok = parseIntList(w, s.videoStandard, INT32_MIN, INT32_MAX);
    } else if (key == "video_lost_at" || key == "video_standard_at") {
        // One decoder's entry (index 0 is decoder 1).
        int index = 0;
        int64_t v;
        ok = w.size() == 3 && parseInt(w[1], index, 0, 15) &&
             parseInt(w[2], v, INT32_MIN, INT32_MAX);
        if (ok)
            (key == "video_lost_at" ? s.videoLost : s.videoStandard)[index] =
                static_cast<int32_t>(v);
    } else if (key == "passthru") {
        ok = w.size() == 4 && parseInt(w[1], card, 0, 1) &&
             (w[2] == "off" || w[2] == "d1" || w[2] == "cif") &&
             parseInt(w[3], s.passThru[card].channel, INT32_MIN, INT32_MAX);
        if (ok) s.passThru[card].mode = w[2];
    } else if (key == "torvic_standard") {
        ok = w.size() == 3 && parseInt(w[1], card, 0, 1) &&
             parseInt(w[2], s.torvicStandard[card], 0, 625) &&
             (s.torvicStandard[card] == 0 || s.torvicStandard[card] == 525 ||
              s.torvicStandard[card] == 625);
    } else if (key == "torvic_8d1") {
        ok = w.size() == 3 && parseInt(w[1], card, 0, 1) && parseInt(w[2], s.torvic8d1[card], 0, 1);
    } else if (key == "color") {
        std::array<int32_t, kColourControls> values{};
        std::vector<std::string> rest(w.begin() + 1, w.end());
        ok = w.size() == 6 && parseInt(w[1], node, 0, 255) &&
             parseIntList(rest, values, INT32_MIN, INT32_MAX);
        if (ok) s.colour[node] = values;
    } else if (key == "vidtools_cards") {
        s.pluginCardPresent.fill(false);
        ok = w.size() >= 2;
        if (ok && !(w.size() == 2 && w[1] == "none"))
            for (size_t i = 1; ok && i < w.size(); ++i)
                if ((ok = parseInt(w[i], card, 0, kPluginCards - 1)))
                    s.pluginCardPresent[card] = true;
    } else if (key == "vt_standard") {
        ok = w.size() == 3 && parseInt(w[1], card, 0, kPluginCards - 1) &&
             (w[2] == "NTSC" || w[2] == "PAL" || w[2] == "-");
        if (ok) s.plugin[card].standard = w[2];
    } else if (key == "vt_bypass" || key == "vt_linelock") {
        ok = w.size() == 4 && parseInt(w[1], card, 0, kPluginCards - 1);
        PluginCard& p = s.plugin[ok ? card : 0];
        const bool bypass = key == "vt_bypass";
        ok = ok && parseInt(w[2], bypass ? p.bypassMode : p.linelockEnable, INT32_MIN, INT32_MAX) &&
             parseInt(w[3], bypass ? p.bypassChannel : p.linelockChannel, INT32_MIN, INT32_MAX);
    } else if (key == "signal") {
        ok = w.size() == 4 && parseInt(w[1], card, 0, kPluginCards - 1) &&
             parseInt(w[2], input, 0, kPluginInputs - 1) &&
             parseInt(w[3], s.plugin[card].signal[input], 0, 1);
    } else if (key == "standard") {
        ok = w.size() == 4 && parseInt(w[1], card, 0, kPluginCards - 1) &&
             parseInt(w[2], input, 0, kPluginInputs - 1) &&
             parseStandardSet(w[3], s.plugin[card].standardSet[input]);
    } else if (key == "fault") {
        ok = w.size() == 3 && validFaultTarget(w[1]) && validFaultKind(w[2]);
        if (ok) {
            std::erase_if(s.faults, [&](const Fault& f) { return f.target == w[1]; });
            s.faults.push_back({w[1], w[2]});
        }
    } else if (key == "nofault") {
        ok = w.size() == 2;
        if (ok) std::erase_if(s.faults, [&](const Fault& f) { return f.target == w[1]; });
    } else {
        error = "unknown setting '" + key + "'";
        return false;
    }
    if (!ok) {
        error = "bad value in '" + line + "'";
        return false;
    }
    state = std::move(s);
    return true;
}

bool parseState(const std::string& text, State& state, std::string& error) {
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!applyStateLine(state, line, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

std::string serializeState(const State& s) {
    std::ostringstream out;
    out << "board " << boardName(s.board) << "\n";
    out << "board_cards " << s.boardCards << "\n";
    if (s.vq3310Id >= 0) out << "vq3310_id " << hex(static_cast<uint64_t>(s.vq3310Id)) << "\n";
    if (s.vq3350Id >= 0) out << "vq3350_id " << hex(static_cast<uint64_t>(s.vq3350Id)) << "\n";
    if (s.querycapOverride) out << "querycap_card " << s.querycapCard << "\n";
    out << "asound_card ";
    if (s.asoundDefault)
        out << "default";
    else if (s.asoundCard == kAsoundNoCard)
        out << "nocard";
    else if (s.asoundCard == kAsoundMissing)
        out << "missing";
    else
        out << s.asoundCard;
    out << "\n";
    out << "quelbar_config " << toHex(&s.config, sizeof s.config) << "\n";
    out << "quelbar_frame_channels " << joinInts(s.frameChannels) << "\n";
    out << "quelbar_preview_channels " << joinInts(s.previewChannels) << "\n";
    out << "quelbar_frame_mode " << s.frameMode << "\n";
    out << "quelbar_init_evk " << s.initEvkCount << "\n";
    out << "quelbar_init_audio " << s.initAudioCount << "\n";
    out << "video_lost " << joinInts(s.videoLost) << "\n";
    out << "video_standard " << joinInts(s.videoStandard) << "\n";
    for (int card = 0; card < 2; ++card) {
        out << "passthru " << card << " " << s.passThru[card].mode << " "
            << s.passThru[card].channel << "\n";
        out << "torvic_standard " << card << " " << s.torvicStandard[card] << "\n";
        out << "torvic_8d1 " << card << " " << s.torvic8d1[card] << "\n";
    }
    for (const auto& [node, values] : s.colour)
        out << "color " << node << " " << joinInts(values) << "\n";
    out << "vidtools_cards";
    bool any = false;
    for (int card = 0; card < kPluginCards; ++card)
        if (s.pluginCardPresent[card]) out << " " << card, any = true;
    out << (any ? "" : " none") << "\n";
    for (int card = 0; card < kPluginCards; ++card) {
        const PluginCard& p = s.plugin[card];
        out << "vt_standard " << card << " " << p.standard << "\n";
        out << "vt_bypass " << card << " " << p.bypassMode << " " << p.bypassChannel << "\n";
        out << "vt_linelock " << card << " " << p.linelockEnable << " " << p.linelockChannel
            << "\n";
        for (int input = 0; input < kPluginInputs; ++input) {
            out << "signal " << card << " " << input << " " << p.signal[input] << "\n";
            out << "standard " << card << " " << input << " " << hex(p.standardSet[input]) << "\n";
        }
    }
    for (const Fault& f : s.faults) out << "fault " << f.target << " " << f.kind << "\n";
    return out.str();
}

}  // namespace boardsim
