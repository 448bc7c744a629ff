// The state file's text form: one table of keys, each with the reader of
// its lines and the writer that puts the state back into them.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "state.h"

namespace boardsim {
namespace {

// Accepts the whole text or nothing: a trailing character, an overflow or a value outside
// low..high fails and leaves out unchanged. Base 0 lets the prefix choose the notation, so "0x20"
// is 32 and "010" is 8.
bool parseInt(const std::string& text, int64_t& out, int64_t low, int64_t high) {
    if (text.empty()) return false;
    // strtoll reports overflow only through errno and does not clear it on success, so an old
    // error would otherwise be taken for a failure.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

// The bounds are ints, so a value that passed the check fits and the cast loses nothing.
bool parseInt(const std::string& text, int& out, int low, int high) {
    int64_t v;
    if (!parseInt(text, v, low, high)) return false;
    out = static_cast<int>(v);
    return true;
}

// Takes one of three names or a hexadecimal set; other notations, decimal included, are refused.
bool parseStandardSet(const std::string& text, uint64_t& out) {
    if (text == "ntsc")
        out = kStdNtscM;
    else if (text == "pal")
        out = kStdPal;
    else if (text == "none")
        out = 0;
    else {
        // Needs the prefix and at least one more character. For "0xzz" strtoull reads just the
        // leading 0 and stops at the x, so the check for the end of the text refuses it.
        if (text.size() < 3 || text.compare(0, 2, "0x") != 0) return false;
        errno = 0;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text.c_str(), &end, 16);
        if (errno != 0 || *end != '\0') return false;
        out = v;
    }
    return true;
}

// The buffer needs 19 bytes at most: the prefix, 16 digits and the terminator.
std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%" PRIx64, v);
    return buf;
}

// Writes each byte as two lowercase digits in memory order, high half first: byte 79 becomes "4f".
// A record saved this way depends on the platform's layout and byte order.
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

// The length must match exactly, so a record of another size is refused before anything is
// written. A bad digit further on leaves the bytes before it already replaced, so the target has
// to be a copy that can be thrown away.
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
            // The first digit becomes the high half: "4f" gives 4, then 4 * 16 + 15 = 79.
            v = v * 16 + d;
        }
        bytes[i] = static_cast<unsigned char>(v);
    }
    return true;
}

template <size_t N>
bool parseIntList(const std::vector<std::string>& words, std::array<int32_t, N>& out, int64_t low,
                  int64_t high) {
    // The first word is the key and is skipped, so N values need N + 1 words.
    if (words.size() != N + 1) return false;
    // Collected apart from the target so that a bad word halfway leaves the old list whole.
    std::array<int32_t, N> values{};
    for (size_t i = 0; i < N; ++i) {
        int64_t v;
        if (!parseInt(words[i + 1], v, low, high)) return false;
        values[i] = static_cast<int32_t>(v);
    }
    out = values;
    return true;
}

// Separated by single spaces with none at the ends, so the initial preview channels give "0 -1".
template <size_t N>
std::string joinInts(const std::array<int32_t, N>& values) {
    std::string out;
    for (size_t i = 0; i < N; ++i) out += (i ? " " : "") + std::to_string(values[i]);
    return out;
}

// For "cbsize=100" the part after the seven-character prefix is parsed as a number. A bare
// "cbsize=" leaves an empty text, which parseInt refuses.
bool validFaultKind(const std::string& kind) {
    if (kind == "fail" || kind == "one") return true;
    int64_t v;
    return kind.compare(0, 7, "cbsize=") == 0 && parseInt(kind.substr(7), v, INT32_MIN, INT32_MAX);
}

// Checks the form only, not whether such a request exists. A blank would split the target into two
// words when the file is read back, and '#' would start a comment.
bool validFaultTarget(const std::string& target) {
    if (target.empty()) return false;
    for (char c : target)
        if (c <= ' ' || c == '#') return false;
    return true;
}

}  // namespace

namespace {

using Words = std::vector<std::string>;

// One key of the state file: how a line of it changes the state, and the
// lines that write the state back. A key without a writer changes part of
// another key's value, which that key writes back whole.
struct StateKey {
    // The first word of a line. The table passes it to the writer as well, so both directions use
    // the same spelling.
    const char* name;
    // Gets the words with the key at index 0, and the line without its comment for values that
    // contain spaces. It may return false after changing part of the state, because applyStateLine
    // hands it a copy.
    bool (*read)(State& s, const Words& w, const std::string& line);
    void (*write)(const State& s, const char* key, std::ostream& out);
};

// Parses into 64 bits first and narrows afterwards, so the bounds must lie within the range of T.
template <class T>
bool parseValue(const std::string& text, T& out, int64_t low, int64_t high) {
    int64_t v;
    if (!parseInt(text, v, low, high)) return false;
    out = static_cast<T>(v);
    return true;
}

// "<key> <n>" for a plain number of the state.
template <auto Member, int64_t Low, int64_t High>
bool readNumber(State& s, const Words& w, const std::string&) {
    // The word count is tested first, as w[1] exists only if there are two words.
    return w.size() == 2 && parseValue(w[1], s.*Member, Low, High);
}
template <auto Member>
void writeNumber(const State& s, const char* key, std::ostream& out) {
    out << key << " " << s.*Member << "\n";
}

// "<key> <n> ..." for a fixed-length list of numbers.
template <auto Member>
bool readList(State& s, const Words& w, const std::string&) {
    // The list must be given in full; parseIntList refuses a shorter or longer one.
    return parseIntList(w, s.*Member, INT32_MIN, INT32_MAX);
}
template <auto Member>
void writeList(const State& s, const char* key, std::ostream& out) {
    out << key << " " << joinInts(s.*Member) << "\n";
}

// "<key> <i> <n>": one entry of a list (written back by the list's key).
template <auto Member>
bool readListEntry(State& s, const Words& w, const std::string&) {
    int index = 0;
    // The index is parsed and checked against the list's size before it is used, which relies on
    // the left-to-right order of the && chain. "video_lost_at 3 0" clears entry 3 and leaves the
    // others.
    return w.size() == 3 && parseInt(w[1], index, 0, int((s.*Member).size()) - 1) &&
           parseValue(w[2], (s.*Member)[index], INT32_MIN, INT32_MAX);
}

// "<key> <id>": a chip identification override, -1 for the family's own.
template <auto Member>
bool readChipId(State& s, const Words& w, const std::string&) {
    // The upper bound is UINT32_MAX, which is why the member is 64 bits wide: it holds any 32-bit
    // identification and still has -1 for none.
    return w.size() == 2 && parseInt(w[1], s.*Member, -1, UINT32_MAX);
}
template <auto Member>
void writeChipId(const State& s, const char* key, std::ostream& out) {
    // Nothing is written without an override; a fresh State already holds -1, so reading the file
    // back gives the same result.
    if (s.*Member >= 0) out << key << " " << hex(static_cast<uint64_t>(s.*Member)) << "\n";
}

// "<key> <card> <n>" per card of the board.
template <auto Member, int64_t Low, int64_t High>
bool readPerCard(State& s, const Words& w, const std::string&) {
    // The card number must pass the 0..1 check before it indexes the two-entry array.
    int card = 0;
    return w.size() == 3 && parseInt(w[1], card, 0, 1) &&
           parseValue(w[2], (s.*Member)[card], Low, High);
}
template <auto Member>
void writePerCard(const State& s, const char* key, std::ostream& out) {
    for (int card = 0; card < 2; ++card)
        out << key << " " << card << " " << (s.*Member)[card] << "\n";
}

// "<key> <card> <a> <b>" per plug-in card.
template <auto First, auto Second>
bool readPluginPair(State& s, const Words& w, const std::string&) {
    // The second value may fail after the first is already stored, which is harmless only because
    // s is a copy.
    int card = 0;
    return w.size() == 4 && parseInt(w[1], card, 0, kPluginCards - 1) &&
           parseValue(w[2], s.plugin[card].*First, INT32_MIN, INT32_MAX) &&
           parseValue(w[3], s.plugin[card].*Second, INT32_MIN, INT32_MAX);
}
template <auto First, auto Second>
void writePluginPair(const State& s, const char* key, std::ostream& out) {
    // A line is written for each of the four cards, also for those not present, so settings of an
    // absent card survive a save.
    for (int card = 0; card < kPluginCards; ++card)
        out << key << " " << card << " " << s.plugin[card].*First << " " << s.plugin[card].*Second
            << "\n";
}

// "<key> <card> <input> <value>" per input of a plug-in card.
bool readPluginInput(const Words& w, int& card, int& input) {
    // Fills card and input for the caller, who may use them as indexes only if this returns true.
    // The value in w[3] is left to the caller but is known to exist.
    return w.size() == 4 && parseInt(w[1], card, 0, kPluginCards - 1) &&
           parseInt(w[2], input, 0, kPluginInputs - 1);
}

bool hasWord(const std::string& word, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (word == a) return true;
    return false;
}

// Each entry pairs a key with its reader and writer, and the order here is the order of lines in a
// saved file. The lambdas must not capture anything, since they are stored as plain function
// pointers. A writer has to produce lines its own reader accepts, or a saved state cannot be
// loaded again.
const StateKey kKeys[] = {
    {"board",
     [](State& s, const Words& w, const std::string&) {
         return w.size() == 2 && parseBoard(w[1], s.board);
     },
     [](const State& s, const char* key, std::ostream& out) {
         out << key << " " << boardName(s.board) << "\n";
     }},
    {"board_cards", readNumber<&State::boardCards, 1, 2>, writeNumber<&State::boardCards>},
    {"vq3310_id", readChipId<&State::vq3310Id>, writeChipId<&State::vq3310Id>},
    {"vq3350_id", readChipId<&State::vq3350Id>, writeChipId<&State::vq3350Id>},
    // The rest of the line, so that names with spaces can be given; "-"
    // drops the override.
    {"querycap_card",
     [](State& s, const Words& w, const std::string& line) {
         // Starts after the key and skips the blanks behind it. The key is the first word of the
         // line, so find returns its position even if the name contains the same text.
         const size_t start = line.find_first_not_of(" \t", line.find(w[0]) + w[0].size());
         std::string name = start == std::string::npos ? "" : line.substr(start);
         // Drops trailing blanks and the carriage return that getline leaves on lines ending in CR
         // LF.
         while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
             name.pop_back();
         // The card field of v4l2_capability has 32 bytes including the terminator, so 31
         // characters is the longest name that arrives whole.
         if (name.size() >= 32) return false;
         // An empty name is still an override and makes node 0 report an empty card; only "-"
         // turns it off.
         s.querycapOverride = name != "-";
         s.querycapCard = s.querycapOverride ? name : "";
         return true;
     },
     [](const State& s, const char* key, std::ostream& out) {
         // Without an override no line is written, and a fresh State starts without one.
         if (s.querycapOverride) out << key << " " << s.querycapCard << "\n";
     }},
    {"asound_card",
     [](State& s, const Words& w, const std::string&) {
         if (w.size() != 2) return false;
         // Any value other than "default" ends the following of the board, including the two words
         // below. With "default" the old card number stays in place but effectiveAsoundCard
         // ignores it.
         s.asoundDefault = w[1] == "default";
         if (w[1] == "nocard")
             s.asoundCard = kAsoundNoCard;
         else if (w[1] == "missing")
             s.asoundCard = kAsoundMissing;
         else if (!s.asoundDefault)
             return parseInt(w[1], s.asoundCard, 0, 31);
         return true;
     },
     [](const State& s, const char* key, std::ostream& out) {
         // The default flag is tested first because asoundCard may still hold an older value while
         // it is set. The two negative constants are written as words, since the reader accepts
         // only 0..31 as a number.
         out << key << " ";
         if (s.asoundDefault)
             out << "default";
         else if (s.asoundCard == kAsoundNoCard)
             out << "nocard";
         else if (s.asoundCard == kAsoundMissing)
             out << "missing";
         else
             out << s.asoundCard;
         out << "\n";
     }},
    {"quelbar_config",
     [](State& s, const Words& w, const std::string&) {
         // The record is read straight into the copy's memory; its cbSize and other fields are not
         // checked here.
         return w.size() == 2 && fromHex(w[1], &s.config, sizeof s.config);
     },
     [](const State& s, const char* key, std::ostream& out) {
         out << key << " " << toHex(&s.config, sizeof s.config) << "\n";
     }},
    {"quelbar_frame_channels", readList<&State::frameChannels>, writeList<&State::frameChannels>},
    {"quelbar_preview_channels", readList<&State::previewChannels>,
     writeList<&State::previewChannels>},
    {"quelbar_frame_mode",
     [](State& s, const Words& w, const std::string&) {
         // These words must cover every mode the Quelbar requests store.
         if (w.size() != 2 || !hasWord(w[1], {"none", "16cif", "4d1"})) return false;
         s.frameMode = w[1];
         return true;
     },
     [](const State& s, const char* key, std::ostream& out) {
         out << key << " " << s.frameMode << "\n";
     }},
    {"quelbar_init_evk", readNumber<&State::initEvkCount, 0, INT32_MAX>,
     writeNumber<&State::initEvkCount>},
    {"quelbar_init_audio", readNumber<&State::initAudioCount, 0, INT32_MAX>,
     writeNumber<&State::initAudioCount>},
    {"video_lost", readList<&State::videoLost>, writeList<&State::videoLost>},
    {"video_standard", readList<&State::videoStandard>, writeList<&State::videoStandard>},
    // One decoder's entry (index 0 is decoder 1).
    {"video_lost_at", readListEntry<&State::videoLost>, nullptr},
    {"video_standard_at", readListEntry<&State::videoStandard>, nullptr},
    {"passthru",
     [](State& s, const Words& w, const std::string&) {
         int card = 0;
         // The card is checked before it indexes passThru, and the channel is stored before the
         // line is accepted. The channel may be any 32-bit number here, while the requests
         // themselves limit it to 0..1 or 0..7.
         if (w.size() != 4 || !parseInt(w[1], card, 0, 1) || !hasWord(w[2], {"off", "d1", "cif"}) ||
             !parseInt(w[3], s.passThru[card].channel, INT32_MIN, INT32_MAX))
             return false;
         s.passThru[card].mode = w[2];
         return true;
     },
     [](const State& s, const char* key, std::ostream& out) {
         for (int card = 0; card < 2; ++card)
             out << key << " " << card << " " << s.passThru[card].mode << " "
                 << s.passThru[card].channel << "\n";
     }},
    // Lines of the standard, 0 when it was never set.
    {"torvic_standard",
     [](State& s, const Words& w, const std::string&) {
         int card = 0, lines = 0;
         // The range check alone would let values such as 300 through, so the three allowed ones
         // are compared as well.
         if (w.size() != 3 || !parseInt(w[1], card, 0, 1) || !parseInt(w[2], lines, 0, 625) ||
             (lines != 0 && lines != 525 && lines != 625))
             return false;
         s.torvicStandard[card] = lines;
         return true;
     },
     writePerCard<&State::torvicStandard>},
    {"torvic_8d1", readPerCard<&State::torvic8d1, 0, 1>, writePerCard<&State::torvic8d1>},
    {"color",
     [](State& s, const Words& w, const std::string&) {
         int node = 0;
         std::array<int32_t, kColourControls> values{};
         // Drops the key so that the node number takes the place parseIntList skips: node and four
         // values are the five words it expects.
         const Words rest(w.begin() + 1, w.end());
         if (w.size() != 6 || !parseInt(w[1], node, 0, 255) ||
             !parseIntList(rest, values, INT32_MIN, INT32_MAX))
             return false;
         s.colour[node] = values;
         return true;
     },
     [](const State& s, const char* key, std::ostream& out) {
         // Only nodes whose colours were set have a line, in ascending order because the map is
         // sorted. The others go back to the defaults on loading.
         for (const auto& [node, values] : s.colour)
             out << key << " " << node << " " << joinInts(values) << "\n";
     }},
    {"vidtools_cards",
     [](State& s, const Words& w, const std::string&) {
         // The line replaces the whole set and does not add to it: "vidtools_cards 0 2" leaves
         // cards 1 and 3 absent. Clearing before the checks is possible because a refused line
         // discards the copy.
         s.pluginCardPresent.fill(false);
         if (w.size() < 2) return false;
         if (w.size() == 2 && w[1] == "none") return true;
         for (size_t i = 1; i < w.size(); ++i) {
             int card = 0;
             if (!parseInt(w[i], card, 0, kPluginCards - 1)) return false;
             s.pluginCardPresent[card] = true;
         }
         return true;
     },
     [](const State& s, const char* key, std::ostream& out) {
         out << key;
         // Remembers whether a number was written; the key alone would be refused by the reader,
         // so an empty set needs the word "none".
         bool any = false;
         for (int card = 0; card < kPluginCards; ++card)
             if (s.pluginCardPresent[card]) out << " " << card, any = true;
         out << (any ? "" : " none") << "\n";
     }},
    {"vt_standard",
     [](State& s, const Words& w, const std::string&) {
         int card = 0;
         // "-" stands for a card that never got a standard request and must be accepted, as the
         // writer emits it for a fresh card.
         if (w.size() != 3 || !parseInt(w[1], card, 0, kPluginCards - 1) ||
             !hasWord(w[2], {"NTSC", "PAL", "-"}))
             return false;
         s.plugin[card].standard = w[2];
         return true;
     },
     [](const State& s, const char* key, std::ostream& out) {
         for (int card = 0; card < kPluginCards; ++card)
             out << key << " " << card << " " << s.plugin[card].standard << "\n";
     }},
    {"vt_bypass", readPluginPair<&PluginCard::bypassMode, &PluginCard::bypassChannel>,
     writePluginPair<&PluginCard::bypassMode, &PluginCard::bypassChannel>},
    {"vt_linelock", readPluginPair<&PluginCard::linelockEnable, &PluginCard::linelockChannel>,
     writePluginPair<&PluginCard::linelockEnable, &PluginCard::linelockChannel>},
    {"signal",
     [](State& s, const Words& w, const std::string&) {
         int card = 0, input = 0;
         // card and input are set by the first call, so it has to stay on the left of the &&.
         return readPluginInput(w, card, input) &&
                parseInt(w[3], s.plugin[card].signal[input], 0, 1);
     },
     [](const State& s, const char* key, std::ostream& out) {
         for (int card = 0; card < kPluginCards; ++card)
             for (int input = 0; input < kPluginInputs; ++input)
                 out << key << " " << card << " " << input << " " << s.plugin[card].signal[input]
                     << "\n";
     }},
    {"standard",
     [](State& s, const Words& w, const std::string&) {
         int card = 0, input = 0;
         return readPluginInput(w, card, input) &&
                parseStandardSet(w[3], s.plugin[card].standardSet[input]);
     },
     [](const State& s, const char* key, std::ostream& out) {
         // Sets are written in hexadecimal whatever form they were given in: a line with "ntsc"
         // comes back as 0x1000.
         for (int card = 0; card < kPluginCards; ++card)
             for (int input = 0; input < kPluginInputs; ++input)
                 out << key << " " << card << " " << input << " "
                     << hex(s.plugin[card].standardSet[input]) << "\n";
     }},
    // A target has one fault at a time: a new one replaces it.
    {"fault",
     [](State& s, const Words& w, const std::string&) {
         if (w.size() != 3 || !validFaultTarget(w[1]) || !validFaultKind(w[2])) return false;
         // The new fault goes to the end of the list, so replacing one also changes its place in
         // the saved file.
         std::erase_if(s.faults, [&](const Fault& f) { return f.target == w[1]; });
         s.faults.push_back({w[1], w[2]});
         return true;
     },
     [](const State& s, const char* key, std::ostream& out) {
         for (const Fault& f : s.faults) out << key << " " << f.target << " " << f.kind << "\n";
     }},
    {"nofault",
     [](State& s, const Words& w, const std::string&) {
         // Succeeds even if the target has no fault. It needs no writer, because a removed fault
         // is simply missing from the lines of the fault key.
         if (w.size() != 2) return false;
         std::erase_if(s.faults, [&](const Fault& f) { return f.target == w[1]; });
         return true;
     },
     nullptr},
};

// Returns null for an unknown key. The pointer refers to the static table and stays valid.
const StateKey* findKey(const std::string& name) {
    for (const StateKey& key : kKeys)
        if (name == key.name) return &key;
    return nullptr;
}

}  // namespace

bool applyStateLine(State& state, const std::string& rawLine, std::string& error) {
    // Without a '#', find returns npos and substr keeps the whole line. The cut comes before the
    // words are split, so no value can contain that character.
    const std::string line = rawLine.substr(0, rawLine.find('#'));
    std::istringstream in(line);
    Words w;
    // Splits at any run of white space, which also removes a carriage return at the end of the
    // line.
    for (std::string word; in >> word;) w.push_back(word);
    // A blank line or one with only a comment counts as applied.
    if (w.empty()) return true;

    const StateKey* key = findKey(w[0]);
    if (!key) {
        error = "unknown setting '" + w[0] + "'";
        return false;
    }
    State s = state;  // applied to a copy so that a bad line changes nothing
    // The reader gets the line as well as the words because splitting loses the spacing inside a
    // name.
    if (!key->read(s, w, line)) {
        error = "bad value in '" + line + "'";
        return false;
    }
    // The only place where the caller's state changes, reached after the reader has accepted the
    // whole line.
    state = std::move(s);
    return true;
}

// Lines are applied on top of what state already holds, so a caller that wants only the file's
// content passes a fresh State. It stops at the first bad line, and the lines before it remain
// applied.
bool parseState(const std::string& text, State& state, std::string& error) {
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before the line is applied, so numbers start at 1 and include blank and comment
        // lines.
        ++number;
        if (!applyStateLine(state, line, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

// Values left out, such as an unset override, rely on the text being read into a fresh State.
std::string serializeState(const State& s) {
    std::ostringstream out;
    // Keys without a writer are skipped; what they change is already in the lines of video_lost,
    // video_standard and fault.
    for (const StateKey& key : kKeys)
        if (key.write) key.write(s, key.name, out);
    return out.str();
}

}  // namespace boardsim
