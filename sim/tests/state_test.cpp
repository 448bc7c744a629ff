// The state file: what a line does, what a bad line leaves, and the round trip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "config_fields.h"
#include "node.h"
#include "state.h"

namespace boardsim {
namespace {

// Compares twice. The two serialized texts show that parsing loses none of what was written, but a
// setting that serializeState omitted would be absent from both texts, so the checks after that
// read single fields of the parsed State directly.
TEST(StateFile, RoundTripKeepsEverySetting) {
    State s;
    std::string error;
    const char* lines[] = {
        "board wumbel",
        "board_cards 2",
        "vq3310_id 0x12",
        "vq3350_id 0x1858",
        "querycap_card quelbar/quelbar+ rev 2",
        "asound_card 3",
        "quelbar_frame_channels 0 0 1 1 2 2 3 3 4 4 5 5 6 6 7 7",
        "quelbar_preview_channels -1 3",
        "quelbar_frame_mode 16cif",
        "quelbar_init_evk 4",
        "quelbar_init_audio 2",
        "video_lost 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1",
        "video_standard 1 1 1 1 1 1 1 1 0 0 0 0 0 0 0 0",
        "passthru 1 cif 1",
        "torvic_standard 1 625",
        "torvic_8d1 0 1",
        "color 12 1 2 3 4",
        "vidtools_cards 0 3",
        "vt_standard 3 PAL",
        "vt_bypass 3 1 7",
        "vt_linelock 0 1 2",
        "signal 3 7 0",
        "standard 0 2 pal",
        "fault QUELBAR_IOC_GET_ALL_CONFIG cbsize=0",
        "fault open@/dev/video3 fail",
    };
    // ASSERT stops the test at the first refused line, because the checks below presume that the
    // whole list was applied.
    for (const char* line : lines)
        ASSERT_TRUE(applyStateLine(s, line, error)) << line << ": " << error;
    // Written straight into the record, so the round trip also has to carry a configuration field
    // that no line above names. The name must exist, since the lookup result is dereferenced here.
    writeConfigField(s.config, *findConfigField("interleaved_channel_use_alt[1][3][15]"), 1);

    State back;
    ASSERT_TRUE(parseState(serializeState(s), back, error)) << error;
    // Holds only if the written form is stable: parsing it and writing it again has to give the
    // same text, including the order of lines.
    EXPECT_EQ(serializeState(back), serializeState(s));
    EXPECT_EQ(back.querycapCard, "quelbar/quelbar+ rev 2");
    // Compares the raw bytes of the whole record, so one changed field fails the test even if the
    // texts above agree.
    EXPECT_EQ(std::memcmp(&back.config, &s.config, sizeof s.config), 0);
    EXPECT_EQ(back.plugin[3].signal[7], 0);
    // The two fault lines have different targets, so neither replaces the other.
    EXPECT_EQ(back.faults.size(), 2u);
    EXPECT_EQ(back.effectiveAsoundCard(), 3);
}

// What a line sets comes back in the written state in its own form: the
// spelled-out values, the overrides that are dropped, and the keys that
// change part of another key's line.
TEST(StateFile, EachLineComesBackInTheWrittenState) {
    // Each case starts from a default State. Some keys are written even when untouched, as the
    // "passthru 0 off 0" line shows, while others vanish when reset: "vq3350_id -1" removes the
    // line that 0x1858 had produced. Numbers may change notation on the way, so 4660 comes back as
    // 0x1234 and 0x271 as 625.
    struct Case {
        // Applied in order to the same State, so a later line can undo or join an earlier one.
        std::vector<const char*> lines;
        const char* key;      // the written lines that start with this key ...
        const char* written;  // ... joined by '|'; "" when there is none
    } cases[] = {
        {{"asound_card nocard"}, "asound_card", "asound_card nocard"},
        {{"asound_card missing"}, "asound_card", "asound_card missing"},
        {{"asound_card 7", "asound_card default"}, "asound_card", "asound_card default"},
        {{"querycap_card vq", "querycap_card -"}, "querycap_card", ""},
        {{"vq3350_id 0x1858", "vq3350_id -1"}, "vq3350_id", ""},
        {{"vq3310_id 4660"}, "vq3310_id", "vq3310_id 0x1234"},
        {{"vidtools_cards 2", "vidtools_cards none"}, "vidtools_cards", "vidtools_cards none"},
        {{"video_lost_at 2 0"}, "video_lost", "video_lost 1 1 0 1 1 1 1 1 1 1 1 1 1 1 1 1"},
        {{"video_standard_at 15 1"},
         "video_standard",
         "video_standard 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1"},
        {{"torvic_standard 1 0x271"},
         "torvic_standard",
         "torvic_standard 0 0|torvic_standard 1 625"},
        {{"passthru 1 d1 6"}, "passthru", "passthru 0 off 0|passthru 1 d1 6"},
        {{"color 9 1 2 3 4", "color 3 5 6 7 8"}, "color", "color 3 5 6 7 8|color 9 1 2 3 4"},
        {{"vt_bypass 2 1 5"}, "vt_bypass 2", "vt_bypass 2 1 5"},
        {{"standard 3 6 0x10"}, "standard 3 6", "standard 3 6 0x10"},
        {{"signal 1 0 0"}, "signal 1 0", "signal 1 0 0"},
        {{"fault VIDIOC_S_CTRL one", "fault open@/dev/video2 fail", "nofault VIDIOC_S_CTRL"},
         "fault",
         "fault open@/dev/video2 fail"},
    };
    for (const Case& c : cases) {
        State s;
        std::string error;
        for (const char* line : c.lines) ASSERT_TRUE(applyStateLine(s, line, error)) << error;
        std::string written;
        std::istringstream text(serializeState(s));
        // The added space makes the key end on a whole word: "color" takes "color 3 5 6 7 8" but
        // would not take a longer key that merely begins with the same letters.
        const std::string prefix = std::string(c.key) + " ";
        // Keeps the order of the written text, not the order in which the lines were applied. The
        // color case relies on this: 9 is set first, yet the line for 3 is expected first.
        for (std::string line; std::getline(text, line);)
            if (line.compare(0, prefix.size(), prefix) == 0)
                written += (written.empty() ? "" : "|") + line;
        // The last applied line serves as the label of a failing case.
        EXPECT_EQ(written, c.written) << c.lines.back();
    }
}

// A refused line has to do three things: return false, give a reason, and leave the serialized
// state as it was.
TEST(StateFile, BadLinesAreRejectedAndChangeNothing) {
    // Several entries sit just past a limit that the round trip test reaches: board_cards 3 after
    // 2, vidtools card 4 after 3, signal input 8 after 7. Others have the wrong number of values,
    // such as "color 3 1 2 3", which lacks the fourth value after the index. The last one gives a
    // card name of 34 characters.
    const char* bad[] = {
        "board voodoo",
        "board_cards 3",
        "asound_card 32",
        "quelbar_config 00ff",
        "quelbar_frame_channels 1 2 3",
        "quelbar_frame_mode 8d1",
        "video_lost 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 x",
        "passthru 2 d1 0",
        "passthru 0 d2 0",
        "torvic_standard 0 600",
        "color 300 1 2 3 4",
        "color 3 1 2 3",
        "vidtools_cards 4",
        "vidtools_cards 0 x",
        "vt_standard 0 SECAM",
        "signal 0 8 1",
        "signal 0 1 2",
        "standard 0 1 secam",
        "fault QUELBAR_IOC_INIT_EVK sometimes",
        "fault QUELBAR_IOC_INIT_EVK cbsize=x",
        "fault",
        "nosuchsetting 1",
        "querycap_card 0123456789012345678901234567890123",
    };
    for (const char* line : bad) {
        // A fresh State for each line keeps a change made by one bad line from being blamed on the
        // next.
        State s;
        std::string error;
        const std::string before = serializeState(s);
        EXPECT_FALSE(applyStateLine(s, line, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
        EXPECT_EQ(serializeState(s), before) << line;
    }
}

// Covers what parseState skips, namely whole-line comments, blank lines and text after '#', and
// the rule that a target holds one fault at a time.
TEST(StateFile, CommentsBlankLinesAndReplacedFaults) {
    State s;
    std::string error;
    ASSERT_TRUE(
        parseState("# a board\n\nboard torvic   # trailing\n"
                   "fault VIDIOC_G_CTRL fail\nfault VIDIOC_G_CTRL one\n",
                   s, error))
        << error;
    EXPECT_EQ(s.board, Board::Torvic);
    // Both fault lines name VIDIOC_G_CTRL, so the second replaces the first: one entry remains,
    // with the kind "one" instead of "fail".
    ASSERT_EQ(s.faults.size(), 1u);
    EXPECT_EQ(s.faults[0].kind, "one");
    ASSERT_TRUE(applyStateLine(s, "nofault VIDIOC_G_CTRL", error));
    EXPECT_TRUE(s.faults.empty());

    EXPECT_FALSE(parseState("board torvic\nboard_cards 9\n", s, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

// The "_at" keys take an index from 0 to 15 and change that decoder alone. The checks use both
// ends of the range, and index 16 is refused.
TEST(StateFile, OneDecoderAtATime) {
    State s;
    std::string error;
    ASSERT_TRUE(applyStateLine(s, "video_lost_at 15 0", error)) << error;
    ASSERT_TRUE(applyStateLine(s, "video_standard_at 0 1", error)) << error;
    // The fifteen untouched decoders keep their default of 1; the last one alone was set to 0.
    EXPECT_EQ(s.videoLost,
              (std::array<int32_t, 16>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
    // The short initializer sets element 0 and fills the other fifteen with zeros, which is the
    // default here.
    EXPECT_EQ(s.videoStandard, (std::array<int32_t, 16>{1}));
    EXPECT_FALSE(applyStateLine(s, "video_lost_at 16 0", error));
}

// The size 1648 is also expected at the top of the listing in the tool test, so a change to the
// record's size has to be made in both places. Entry 15 shows that a color entry's channel number
// follows its index.
TEST(StateFile, DefaultQuelbarRecord) {
    const quelbar_all_config_arg c = defaultQuelbarConfig();
    EXPECT_EQ(c.cbSize, 1648);
    EXPECT_EQ(c._quelbar_color_arg[15].current_video_encoder_channel, 15);
    EXPECT_EQ(c._quelbar_color_arg[0].my_quelbar_video_color.sharpness, 50);
}

// The program reads the sound card number as the digit three characters
// before the first occurrence of the board's short name.
int programsCardLookup(const std::string& text, const char* name) {
    const size_t k = text.find(name);
    if (k == std::string::npos) return -1;
    // In a line that begins " 4 [vq3310", the name is found at k = 4, and text[1] is the '4'. A
    // single digit is read, which is why the cases below use card numbers from 0 to 9.
    const char c = text[k - 3];
    // A character that is no digit gives 0, the same result as card 0, so -1 is the one result
    // that means the name is absent.
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Checks the list through the lookup above instead of comparing its text, so spacing matters only
// where the lookup depends on it. The name differs by board: torvic is found as vq3350 and not as
// vq3310. The cases with "vq33" use the common start of both names, so their -1 rules out both at
// once.
TEST(SoundCards, BoardCardAtTheChosenNumber) {
    struct Case {
        const char* board;
        const char* asound;
        const char* name;
        int found;  // -1: name not in the list
    } cases[] = {
        {"drissa", "default", "vq3310", 0},     {"wumbel", "4", "vq3310", 4},
        {"torvic", "9", "vq3350", 9},           {"torvicplus", "1", "vq3350", 1},
        {"torvic", "1", "vq3310", -1},          {"drissa", "nocard", "vq3310", -1},
        {"quelbarplus", "default", "vq33", -1}, {"none", "2", "vq33", -1},
    };
    for (const Case& c : cases) {
        State s;
        std::string error;
        ASSERT_TRUE(applyStateLine(s, std::string("board ") + c.board, error));
        ASSERT_TRUE(applyStateLine(s, std::string("asound_card ") + c.asound, error));
        const auto text = asoundCardsText(s);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(programsCardLookup(*text, c.name), c.found) << c.board << " " << c.asound << "\n"
                                                              << *text;
    }
    // "missing" differs from "nocard" above: there the list exists without the board's name, here
    // there is no list at all.
    State missing;
    std::string error;
    ASSERT_TRUE(applyStateLine(missing, "asound_card missing", error));
    EXPECT_FALSE(asoundCardsText(missing).has_value());
}

// The refused paths are near misses: no number, a letter after the number, a number that is too
// large or negative, a longer name, and a missing leading slash.
TEST(Paths, OnlyTheBoardsPathsAreTaken) {
    struct Case {
        const char* path;
        bool taken;
        // Kind and number are placeholders when taken is false; the loop moves on before it
        // compares them.
        NodeKind kind;
        int number;
    } cases[] = {
        {"/dev/vq3310-ioctl1", true, NodeKind::Vq3310, 1},
        {"/dev/vq3350-ioctl0", true, NodeKind::Vq3350, 0},
        {"/dev/quelbar-ioctl0", true, NodeKind::Quelbar, 0},
        {"/dev/video31", true, NodeKind::Video, 31},
        {"/proc/asound/cards", true, NodeKind::AsoundCards, 0},
        {"/dev/video", false, {}, 0},
        {"/dev/video1x", false, {}, 0},
        {"/dev/video256", false, {}, 0},
        {"/dev/video-1", false, {}, 0},
        {"/dev/null", false, {}, 0},
        {"/proc/asound/cards2", false, {}, 0},
        {"dev/video0", false, {}, 0},
    };
    for (const Case& c : cases) {
        const auto node = parseBoardPath(c.path);
        ASSERT_EQ(node.has_value(), c.taken) << c.path;
        if (!node) continue;
        EXPECT_EQ(node->kind, c.kind) << c.path;
        EXPECT_EQ(node->number, c.number) << c.path;
        // Turning the parsed node back into a path has to give the same string, so parseBoardPath
        // and nodePath must change together.
        EXPECT_EQ(nodePath(*node), c.path);
    }
    EXPECT_FALSE(parseBoardPath(nullptr).has_value());
}

}  // namespace
}  // namespace boardsim
