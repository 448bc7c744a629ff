// Request handling against the in-memory state: probes, effects, log lines, faults.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "config_fields.h"
#include "requests.h"
#include "vidtools-ioctl.h"
#include "vq3310-ioctl.h"
#include "vq3350-ioctl.h"

namespace boardsim {
namespace {

// Builds a default state and applies the lines in the order given. A rejected line is reported as
// a test failure together with its error text, but the remaining lines are still applied and the
// state is returned, so the caller's own checks run as well.
State stateWith(std::initializer_list<const char*> lines) {
    State s;
    std::string error;
    for (const char* line : lines)
        EXPECT_TRUE(applyStateLine(s, line, error)) << line << ": " << error;
    return s;
}

// A path that does not parse is recorded as a failure, and video node 0 is returned in its place.
// The caller then has a valid node to carry on with, instead of reading an empty optional.
Node node(const char* path) {
    auto n = parseBoardPath(path);
    EXPECT_TRUE(n.has_value()) << path;
    return n.value_or(Node{NodeKind::Video, 0});
}

// The probes as the program runs them on card index `card`; true when the board answers.
bool probeVq3310(State& s, int card, uint32_t id) {
    // These nodes are numbered from 1, so card index 0 is /dev/vq3310-ioctl1 and index 1 is
    // /dev/vq3310-ioctl2. The vq3350 and video nodes in the next two probes count from 0.
    const Node n = node(("/dev/vq3310-ioctl" + std::to_string(card + 1)).c_str());
    if (openOutcome(s, n).result < 0) return false;
    vq3310_user_struct u{};
    u.register_address = VQ3310_ID_REGISTER;
    // Just -1 counts as a failed request here, so a return of 1 still leads on to the comparison
    // of the identification value. That is why the "one" fault on this read still gives a D in the
    // table below. The cast compares the value as 32 unsigned bits.
    return handleRequest(s, n, VQ3310_IOC_READ_REGISTER, &u).result != -1 &&
           static_cast<uint32_t>(u.ret) == id;
}

bool probeVq3350(State& s, int card, std::initializer_list<uint16_t> ids) {
    const Node n = node(("/dev/vq3350-ioctl" + std::to_string(card)).c_str());
    if (openOutcome(s, n).result < 0) return false;
    v4l2_dbg_register r{};
    r.reg = VQ3350_ID_REGISTER;
    // Stricter than the vq3310 probe: anything but 0 ends it, so a request that returns 1 is no
    // answer even when the register value was filled in correctly.
    if (handleRequest(s, n, VIDIOC_DBG_G_REGISTER, &r).result != 0) return false;
    // Only the low 16 bits are compared. A stored value of 0xab0858 therefore counts as 0x0858 and
    // is answered as Torvic Plus. Several values can be accepted, as Torvic has an alternate one.
    for (uint16_t id : ids)
        if ((r.val & 0xffff) == id) return true;
    return false;
}

bool probeQuelbar(State& s, int card) {
    const Node n = node(("/dev/video" + std::to_string(card)).c_str());
    if (openOutcome(s, n).result < 0) return false;
    v4l2_capability cap{};
    if (handleRequest(s, n, VIDIOC_QUERYCAP, &cap).result < 0) return false;
    // The name is 16 characters long, so comparing 17 bytes takes in its terminating zero.
    // "quelbar/quelbar+x" then differs at the last byte and "quelbar/quelbar" at the one before
    // it; with 16 bytes the first of them would pass.
    return std::memcmp(cap.card, "quelbar/quelbar+", 17) == 0;
}

// Runs all five probes against one state and gives a letter for an answer and a dash for none, in
// the fixed order D, W, P, T, Q. The vq3310 pair and the vq3350 pair each share a node and are
// told apart by identification value alone, so a string with two letters would mean an ambiguous
// board.
std::string probeAnswers(State& s, int card) {
    std::string out;
    out += probeVq3310(s, card, VQ3310_ID_DRISSA_EVK) ? 'D' : '-';
    out += probeVq3310(s, card, VQ3310_ID_DRISSA_WUMBEL) ? 'W' : '-';
    out += probeVq3350(s, card, {VQ3350_ID_TORVIC_PLUS}) ? 'P' : '-';
    out += probeVq3350(s, card, {VQ3350_ID_TORVIC, VQ3350_ID_TORVIC_ALTERNATE}) ? 'T' : '-';
    out += probeQuelbar(s, card) ? 'Q' : '-';
    return out;
}

// Each row gives the expected answers for card index 0 and then 1. With a single card the second
// string is all dashes, because its nodes do not open; "board_cards 2" makes both cards answer
// alike. The later rows alter the identification or inject a fault to show which replies the
// probes still accept.
TEST(Probes, EachBoardAnswersItsOwnProbeOnly) {
    struct Case {
        std::initializer_list<const char*> state;
        const char* card1;  // answers of the probes Drissa, Wumbel, Torvic Plus, Torvic, Quelbar+
        const char* card2;
    } cases[] = {
        {{"board drissa"}, "D----", "-----"},
        {{"board wumbel"}, "-W---", "-----"},
        {{"board torvicplus"}, "--P--", "-----"},
        {{"board torvic"}, "---T-", "-----"},
        {{"board quelbarplus"}, "----Q", "-----"},
        {{"board none"}, "-----", "-----"},
        {{"board drissa", "board_cards 2"}, "D----", "D----"},
        {{"board torvic", "board_cards 2"}, "---T-", "---T-"},
        // Identification values other than the family's own.
        {{"board drissa", "vq3310_id 0x12345678"}, "-----", "-----"},
        {{"board torvic", "vq3350_id 0x1858"}, "---T-", "-----"},
        {{"board torvic", "vq3350_id 0xab0858"}, "--P--", "-----"},
        {{"board quelbarplus", "querycap_card quelbar/quelbar+x"}, "-----", "-----"},
        {{"board quelbarplus", "querycap_card quelbar/quelbar"}, "-----", "-----"},
        // A probe request that returns 1 is no answer, whatever it filled in.
        {{"board torvicplus", "fault VIDIOC_DBG_G_REGISTER one"}, "-----", "-----"},
        {{"board drissa", "fault VQ3310_IOC_READ_REGISTER one"}, "D----", "-----"},
        {{"board drissa", "fault VQ3310_IOC_READ_REGISTER fail"}, "-----", "-----"},
        {{"board quelbarplus", "fault open@/dev/video0 fail"}, "-----", "-----"},
    };
    for (const Case& c : cases) {
        State s = stateWith(c.state);
        EXPECT_EQ(probeAnswers(s, 0), c.card1) << *c.state.begin() << " ...";
        EXPECT_EQ(probeAnswers(s, 1), c.card2) << *c.state.begin() << " ...";
    }
}

// VIDIOC_ENUMINPUT as this build's headers number it (the record, and so
// the number, differs between 32- and 64-bit builds), as the log prints it.
std::string enumInputNumber() {
    // The text is "0x", eight digits and a terminator, 11 characters in all, so it fits.
    char text[16];
    snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(VIDIOC_ENUMINPUT));
    return text;
}

// One request case: state lines, node, request number, argument set-up, the
// log line expected, and a check of the state or argument afterwards.
struct RequestCase {
    const char* name;
    // An initializer_list does not own its elements. The tables below are written directly in the
    // call to runCases, which keeps the lists alive until it returns; a table stored in a named
    // vector first would be left with dangling lists.
    std::initializer_list<const char*> state;
    const char* path;
    unsigned long request;
    // An empty function here stands for a null argument pointer.
    std::function<void*()> makeArg;
    std::string log;
    int result;
    // Optional. It is given the same pointer that went into the request, so it can look at what
    // was written back.
    std::function<void(const State&, void*)> check;
};

// Each case starts from its own fresh state, so cases cannot affect one another and their order
// does not matter. The error code is not compared as a field: it is checked through its name in
// the log line, such as "-1 EINVAL".
void runCases(const std::vector<RequestCase>& cases) {
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        State s = stateWith(c.state);
        // The argument is built once per case. Calling makeArg again before the check would reset
        // the storage that arg() hands out and lose what the request wrote.
        void* arg = c.makeArg ? c.makeArg() : nullptr;
        const Outcome out = handleRequest(s, node(c.path), c.request, arg);
        EXPECT_EQ(out.log, c.log);
        EXPECT_EQ(out.result, c.result);
        if (c.check) c.check(s, arg);
    }
}

// Makes a set-up function for requests that take a pointer to a T. The record is static because
// its address must stay valid after the set-up function returns, through the request and the
// check. There is one per type and thread, shared by all cases using that T, so two such arguments
// cannot be held at the same time.
template <typename T>
std::function<void*()> arg(std::function<void(T&)> fill = nullptr) {
    return [fill]() -> void* {
        static thread_local T storage;
        // Clears what the previous case of this type left behind; fields that the fill function
        // does not set then appear as 0 in the log.
        storage = T{};
        if (fill) fill(storage);
        return &storage;
    };
}

// For requests whose argument is the number itself and not an address. value(0) is thus a null
// pointer, yet the requests using it expect "arg=0" and success, where a request that needs a
// record answers a null pointer with EFAULT.
std::function<void*()> value(intptr_t v) {
    return [v] { return reinterpret_cast<void*>(v); };
}

// Besides the normal requests, the table covers how a number is recognised. One from the other
// family is logged as UNKNOWN and gets ENOTTY, while 0xffffffff00006103 is handled as 0x6103
// because only the low 32 bits count. A null pointer is fine for a request without an argument and
// gives EFAULT for a register read.
TEST(Requests, Vq3310AndVq3350) {
    runCases({
        {"register read of another register",
         {"board drissa"},
         "/dev/vq3310-ioctl1",
         VQ3310_IOC_READ_REGISTER,
         arg<vq3310_user_struct>([](auto& u) { u.register_address = 0x100; }),
         "/dev/vq3310-ioctl1 VQ3310_IOC_READ_REGISTER 0x4004680c is_ntsc=0 pixel_format=0 "
         "channel_select=0 "
         "register_address=0x100 register_value=0x0 filename=null ret=0x0 -> 0",
         0,
         nullptr},
        {"8-CIF pass-through of the last four cameras, card 2",
         {"board wumbel", "board_cards 2"},
         "/dev/vq3310-ioctl2",
         VQ3310_IOC_SET_CIF_PASSTHRU,
         arg<vq3310_user_struct>([](auto& u) { u.channel_select = 1; }),
         "/dev/vq3310-ioctl2 VQ3310_IOC_SET_CIF_PASSTHRU 0x40046806 is_ntsc=0 pixel_format=0 "
         "channel_select=1 "
         "register_address=0x0 register_value=0x0 filename=null -> 0",
         0,
         [](const State& s, void*) {
             // The node ending in 2 is card index 1, so the other entry must keep its default. The
             // extra parentheses are needed because the preprocessor would otherwise split the
             // macro's arguments at the comma inside the braces.
             EXPECT_EQ(s.passThru[1], (PassThru{"cif", 1}));
             EXPECT_EQ(s.passThru[0], PassThru{});
         }},
        {"8-CIF pass-through group out of range",
         {"board wumbel"},
         "/dev/vq3310-ioctl1",
         VQ3310_IOC_SET_CIF_PASSTHRU,
         arg<vq3310_user_struct>([](auto& u) { u.channel_select = 2; }),
         "/dev/vq3310-ioctl1 VQ3310_IOC_SET_CIF_PASSTHRU 0x40046806 is_ntsc=0 pixel_format=0 "
         "channel_select=2 "
         "register_address=0x0 register_value=0x0 filename=null -> -1 EINVAL",
         -1,
         [](const State& s, void*) { EXPECT_EQ(s.passThru[0], PassThru{}); }},
        {"D1 pass-through of camera 7",
         {"board wumbel"},
         "/dev/vq3310-ioctl1",
         VQ3310_IOC_SET_D1_PASSTHRU,
         arg<vq3310_user_struct>([](auto& u) {
             // In D1 mode the channel is a single camera, so 7 is valid here, while the CIF
             // request above takes a group number and already refuses 2.
             u.channel_select = 7;
             u.register_value = 1;
         }),
         "/dev/vq3310-ioctl1 VQ3310_IOC_SET_D1_PASSTHRU 0x40046807 is_ntsc=0 pixel_format=0 "
         "channel_select=7 "
         "register_address=0x0 register_value=0x1 filename=null -> 0",
         0,
         [](const State& s, void*) {
             EXPECT_EQ(s.passThru[0], (PassThru{"d1", 7}));
         }},
        {"PAL after 8-D1 frame interleave",
         {"board torvicplus", "torvic_8d1 0 1"},
         "/dev/vq3350-ioctl0",
         VQ3350_IOC_SET_VIDEO_STANDARD,
         arg<torvic_ioctl_cmd>([](auto& c) { c.arg1 = 625; }),
         "/dev/vq3350-ioctl0 VQ3350_IOC_SET_VIDEO_STANDARD 0x40046102 arg1=625 arg2=0 ret=0 -> 0",
         0,
         [](const State& s, void*) {
             // The state line had switched frame interleave on for card 0, and setting the
             // standard switches it off again. A caller that wants both must therefore set the
             // standard first.
             EXPECT_EQ(s.torvicStandard[0], 625);
             EXPECT_EQ(s.torvic8d1[0], 0);
         }},
        {"line standard other than 525/625",
         {"board torvicplus"},
         "/dev/vq3350-ioctl0",
         VQ3350_IOC_SET_VIDEO_STANDARD,
         arg<torvic_ioctl_cmd>([](auto& c) { c.arg1 = 1; }),
         "/dev/vq3350-ioctl0 VQ3350_IOC_SET_VIDEO_STANDARD 0x40046102 arg1=1 arg2=0 ret=0 -> -1 "
         "EINVAL",
         -1,
         [](const State& s, void*) { EXPECT_EQ(s.torvicStandard[0], 0); }},
        {"8-D1 frame interleave on card 2",
         {"board torvicplus", "board_cards 2"},
         "/dev/vq3350-ioctl1",
         VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED,
         nullptr,
         "/dev/vq3350-ioctl1 VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED 0x00006103 -> 0",
         0,
         [](const State& s, void*) {
             // Comparing the whole array also shows that card index 0 was left alone.
             EXPECT_EQ(s.torvic8d1, (std::array<int, 2>{0, 1}));
         }},
        {"chip id read",
         {"board torvic"},
         "/dev/vq3350-ioctl0",
         VIDIOC_DBG_G_REGISTER,
         arg<v4l2_dbg_register>([](auto& r) { r.reg = VQ3350_ID_REGISTER; }),
         "/dev/vq3350-ioctl0 VIDIOC_DBG_G_REGISTER 0xc0385650 match.type=0 match.addr=0 size=0 "
         "reg=0x120200 "
         "val=0x1585 -> 0",
         0,
         nullptr},
        {"a request of another family",
         {"board torvic"},
         "/dev/vq3350-ioctl0",
         VQ3310_IOC_READ_REGISTER,
         arg<vq3310_user_struct>(),
         "/dev/vq3350-ioctl0 UNKNOWN 0x4004680c -> -1 ENOTTY",
         -1,
         nullptr},
        {"upper half of the number is not part of it",
         {"board torvic"},
         "/dev/vq3350-ioctl0",
         static_cast<unsigned long>(0xffffffff00006103ull),
         nullptr,
         "/dev/vq3350-ioctl0 VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED 0x00006103 -> 0",
         0,
         nullptr},
        {"null argument",
         {"board drissa"},
         "/dev/vq3310-ioctl1",
         VQ3310_IOC_READ_REGISTER,
         nullptr,
         "/dev/vq3310-ioctl1 VQ3310_IOC_READ_REGISTER 0x4004680c -> -1 EFAULT",
         -1,
         nullptr},
    });
}

// All cases use the one control node. The requests take three kinds of argument: the full
// configuration record, a plain number passed through value(), and arrays of 16 or 2 integers. A
// read is checked through the argument and a write through the state.
TEST(Requests, QuelbarPlus) {
    using Config = quelbar_all_config_arg;
    using Ints16 = std::array<int32_t, 16>;
    using Ints2 = std::array<int32_t, 2>;
    const char* q = "/dev/quelbar-ioctl0";
    runCases({
        {"configuration read sets cbSize",
         {"board quelbarplus"},
         q,
         QUELBAR_IOC_GET_ALL_CONFIG,
         arg<Config>([](auto& c) { std::memset(&c, 0x5a, sizeof c); }),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_GET_ALL_CONFIG 0xc004700a cbSize=1648 "
         "quelbar_video_standard=0 "
         "current_video_mode_select=0 interleaved_mode[0][0]=0 -> 0",
         0,
         [](const State& s, void* a) {
             // The argument was filled with 0x5a beforehand, so any byte the read failed to write
             // shows up in this comparison. The expected record is the stored one with cbSize set
             // to 1648, the size the request reports.
             Config expected = s.config;
             expected.cbSize = 1648;
             EXPECT_EQ(std::memcmp(a, &expected, sizeof expected), 0);
         }},
        {"configuration write lists what changed",
         {"board quelbarplus"},
         q,
         QUELBAR_IOC_SET_ALL_CONFIG,
         arg<Config>([](auto& c) {
             // The log lists differences from the stored record, so the case starts from the
             // defaults and changes four fields. Starting from a zeroed record could list others
             // too.
             c = defaultQuelbarConfig();
             c.current_video_mode_select = 2;
             c._quelbar_interleaved_arg.interleaved_mode[0][0] = 5;
             // The hue is set before the volume here, but the expected log names the volume first:
             // the list does not follow the order in which a caller assigns the fields.
             c._quelbar_color_arg[2].my_quelbar_video_color.hue = 40;
             c._quelbar_audio_channel_arg.audio_volume_db[1] = -6;
         }),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_SET_ALL_CONFIG 0xc004700b cbSize=1648 "
         "quelbar_video_standard=0 "
         "current_video_mode_select=2 interleaved_mode[0][0]=5 changed=current_video_mode_select=2,"
         "interleaved_mode[0][0]=5,audio_volume_db[1]=-6,_quelbar_color_arg[2].my_quelbar_video_"
         "color.hue=40 -> 0",
         0,
         [](const State& s, void* a) { EXPECT_EQ(std::memcmp(&s.config, a, sizeof s.config), 0); }},
        {"configuration write of the stored record",
         {"board quelbarplus"},
         q,
         QUELBAR_IOC_SET_ALL_CONFIG,
         arg<Config>([](auto& c) { c = defaultQuelbarConfig(); }),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_SET_ALL_CONFIG 0xc004700b cbSize=1648 "
         "quelbar_video_standard=0 "
         "current_video_mode_select=0 interleaved_mode[0][0]=0 changed=- -> 0",
         0,
         nullptr},
        {"16-CIF mode",
         {"board quelbarplus"},
         q,
         QUELBAR_IOC_SET_16CIF_MODE,
         value(0),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_SET_16CIF_MODE 0x00007000 arg=0 -> 0",
         0,
         [](const State& s, void*) { EXPECT_EQ(s.frameMode, "16cif"); }},
        {"4-D1 mode",
         {"board quelbarplus"},
         q,
         QUELBAR_IOC_SET_4D1_MODE,
         value(0),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_SET_4D1_MODE 0xc004700c arg=0 -> 0",
         0,
         [](const State& s, void*) { EXPECT_EQ(s.frameMode, "4d1"); }},
        {"board initialisation leaves frame interleave",
         {"board quelbarplus", "quelbar_frame_mode 4d1"},
         q,
         QUELBAR_IOC_INIT_EVK,
         value(0),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_INIT_EVK 0x80047005 arg=0 -> 0",
         0,
         [](const State& s, void*) {
             // The state line had set the mode to 4d1. Initialising the board puts it back to
             // "none" and counts the call, so a frame mode has to be chosen after initialisation
             // to last.
             EXPECT_EQ(s.frameMode, "none");
             EXPECT_EQ(s.initEvkCount, 1);
         }},
        {"audio initialisation",
         {"board quelbarplus"},
         q,
         QUELBAR_IOC_INIT_AUDIO,
         value(0),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_INIT_AUDIO 0xc004700d arg=0 -> 0",
         0,
         [](const State& s, void*) { EXPECT_EQ(s.initAudioCount, 1); }},
        {"16-CIF stream map",
         {"board quelbarplus"},
         q,
         QUELBAR_IOC_SET_16CIF_CHANNELS,
         arg<Ints16>([](auto& a) {
             // Descending values, from a[0] = 15 to a[15] = 0, would show a reversed or shifted
             // copy, both in the log and in the stored map.
             for (int i = 0; i < 16; ++i) a[i] = 15 - i;
         }),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_SET_16CIF_CHANNELS 0x00007003 "
         "channel_select=15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,0 -> 0",
         0,
         [](const State& s, void* a) { EXPECT_EQ(s.frameChannels, *static_cast<Ints16*>(a)); }},
        {"4-D1 stream map",
         {"board quelbarplus"},
         q,
         QUELBAR_IOC_SET_4D1_CHANNELS,
         arg<Ints16>([](auto& a) {
             // Assigning four values leaves the other twelve at zero. The request still carries
             // all 16 entries, as the expected log line shows, and stores them in the same map as
             // the 16-CIF request.
             a = {3, 2, 1, 0};
         }),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_SET_4D1_CHANNELS 0x00007008 "
         "channel_select=3,2,1,0,0,0,0,0,0,0,0,0,0,0,0,0 -> 0",
         0,
         [](const State& s, void*) { EXPECT_EQ(s.frameChannels[0], 3); }},
        {"stream map read",
         {"board quelbarplus", "quelbar_frame_channels 1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 8"},
         q,
         QUELBAR_IOC_GET_FRAME_CHANNELS,
         arg<Ints16>(),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_GET_FRAME_CHANNELS 0x00007004 "
         "channel_select=1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8 -> 0",
         0,
         [](const State&, void* a) { EXPECT_EQ((*static_cast<Ints16*>(a))[15], 8); }},
        {"preview selection",
         {"board quelbarplus"},
         q,
         QUELBAR_IOC_SET_PREVIEW_CHANNELS,
         arg<Ints2>([](auto& a) {
             // The -1 has to survive as a signed number in the log and in the state; the read case
             // below checks the opposite direction with -1 in second place.
             a = {-1, 4};
         }),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_SET_PREVIEW_CHANNELS 0x80047006 preview_channel=-1,4 -> "
         "0",
         0,
         [](const State& s, void*) {
             EXPECT_EQ(s.previewChannels, (Ints2{-1, 4}));
         }},
        {"preview selection read",
         {"board quelbarplus", "quelbar_preview_channels 6 -1"},
         q,
         QUELBAR_IOC_GET_PREVIEW_CHANNELS,
         arg<Ints2>(),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_GET_PREVIEW_CHANNELS 0x00007007 preview_channel=6,-1 -> "
         "0",
         0,
         [](const State&, void* a) {
             EXPECT_EQ(*static_cast<Ints2*>(a), (Ints2{6, -1}));
         }},
        {"decoder video lost",
         {"board quelbarplus", "video_lost 1 1 1 1 0 1 1 1 1 1 1 1 1 1 1 0"},
         q,
         QUELBAR_IOC_GET_VIDEO_LOST,
         arg<Ints16>(),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_GET_VIDEO_LOST 0xc004700e "
         "lost=1,1,1,1,0,1,1,1,1,1,1,1,1,1,1,0 -> 0",
         0,
         [](const State&, void* a) { EXPECT_EQ((*static_cast<Ints16*>(a))[4], 0); }},
        {"decoder standards",
         {"board quelbarplus", "video_standard 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1"},
         q,
         QUELBAR_IOC_GET_VIDEO_STANDARD,
         arg<Ints16>(),
         "/dev/quelbar-ioctl0 QUELBAR_IOC_GET_VIDEO_STANDARD 0xc004700f "
         "standard=0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1 -> 0",
         0,
         [](const State&, void* a) { EXPECT_EQ((*static_cast<Ints16*>(a))[1], 1); }},
    });
}

// These cases cover the card name and the colour controls. The name depends on the board behind
// the node: /dev/video0 reports "quelbar/quelbar+" or "vq3350". Colours are kept per node, with
// 5000 as the value of one that has not been written.
TEST(Requests, Video4Linux2Nodes) {
    runCases({
        {"card name of the Quelbar+ capture node",
         {"board quelbarplus"},
         "/dev/video0",
         VIDIOC_QUERYCAP,
         arg<v4l2_capability>(),
         "/dev/video0 VIDIOC_QUERYCAP 0x80685600 card=\"quelbar/quelbar+\" -> 0",
         0,
         nullptr},
        {"card name of a vq3350 camera node",
         {"board torvic"},
         "/dev/video0",
         VIDIOC_QUERYCAP,
         arg<v4l2_capability>(),
         "/dev/video0 VIDIOC_QUERYCAP 0x80685600 card=\"vq3350\" -> 0",
         0,
         nullptr},
        {"colour value of an untouched node",
         {"board torvic", "board_cards 2"},
         "/dev/video12",
         VIDIOC_G_CTRL,
         arg<v4l2_control>([](auto& c) { c.id = V4L2_CID_HUE; }),
         "/dev/video12 VIDIOC_G_CTRL 0xc008561b id=0x980903 value=5000 -> 0",
         0,
         [](const State&, void* a) { EXPECT_EQ(static_cast<v4l2_control*>(a)->value, 5000); }},
        {"colour value remembered per node",
         {"board drissa", "color 3 1 2 3 4"},
         "/dev/video3",
         VIDIOC_G_CTRL,
         arg<v4l2_control>([](auto& c) { c.id = V4L2_CID_SATURATION; }),
         "/dev/video3 VIDIOC_G_CTRL 0xc008561b id=0x980902 value=3 -> 0",
         0,
         nullptr},
        {"colour write",
         {"board drissa", "board_cards 2"},
         "/dev/video18",
         VIDIOC_S_CTRL,
         arg<v4l2_control>([](auto& c) {
             c.id = V4L2_CID_BRIGHTNESS;
             c.value = 6200;
         }),
         "/dev/video18 VIDIOC_S_CTRL 0xc008561c id=0x980900 value=6200 -> 0",
         0,
         [](const State& s, void*) {
             // The first write to a node creates all four values, with the other three at 5000.
             // Node 17 was not written and still reads 5000, so the value belongs to the node and
             // not to the card.
             EXPECT_EQ(s.colourOf(18), (std::array<int32_t, 4>{6200, 5000, 5000, 5000}));
             EXPECT_EQ(s.colourOf(17)[0], 5000);
         }},
        {"a control that is not a colour",
         {"board drissa"},
         "/dev/video1",
         VIDIOC_S_CTRL,
         arg<v4l2_control>([](auto& c) {
             // A valid V4L2 control, but not one of the colours. It is refused with EINVAL, and
             // the check below makes sure that the refused write did not leave an entry for the
             // node.
             c.id = V4L2_CID_AUDIO_VOLUME;
             c.value = 1;
         }),
         "/dev/video1 VIDIOC_S_CTRL 0xc008561c id=0x980905 value=1 -> -1 EINVAL",
         -1,
         [](const State& s, void*) { EXPECT_TRUE(s.colour.empty()); }},
    });
}

// The private requests go to the first of a card's eight nodes: /dev/video0 for card 0,
// /dev/video8 for card 1 and /dev/video24 for card 3. On a port node such as /dev/video3 they give
// ENOTTY. Camera presence is read from the port nodes with the standard V4L2 input request.
TEST(Requests, PluginCards) {
    using A = VidToolsIoctlArg;
    runCases({
        {"standard by name",
         {"vidtools_cards 1"},
         "/dev/video8",
         VT_IOC_SET_STANDARD,
         arg<A>([](auto& a) {
             a.standardName = "PAL";
             // The record repeats the request number: 800 is 0x320. The two must agree, and a
             // later case that leaves command at 0 gets EINVAL although its standard name is a
             // known one.
             a.command = 800;
         }),
         "/dev/video8 VT_IOC_SET_STANDARD 0x00000320 standardName=\"PAL\" command=800 -> 0",
         0,
         [](const State& s, void*) {
             // /dev/video8 belongs to card 1, so that entry changes, and card 0 keeps "-", the
             // mark for no standard set.
             EXPECT_EQ(s.plugin[1].standard, "PAL");
             EXPECT_EQ(s.plugin[0].standard, "-");
         }},
        {"unknown standard name",
         {"vidtools_cards 0"},
         "/dev/video0",
         VT_IOC_SET_STANDARD,
         arg<A>([](auto& a) {
             // A name the card does not know is refused with EINVAL, and the stored standard stays
             // unset instead of taking the new text.
             a.standardName = "SECAM";
             a.command = 800;
         }),
         "/dev/video0 VT_IOC_SET_STANDARD 0x00000320 standardName=\"SECAM\" command=800 -> -1 "
         "EINVAL",
         -1,
         [](const State& s, void*) { EXPECT_EQ(s.plugin[0].standard, "-"); }},
        {"command field differs from the request",
         {"vidtools_cards 0"},
         "/dev/video0",
         VT_IOC_SET_STANDARD,
         arg<A>([](auto& a) { a.standardName = "NTSC"; }),
         "/dev/video0 VT_IOC_SET_STANDARD 0x00000320 standardName=\"NTSC\" command=0 -> -1 EINVAL",
         -1,
         nullptr},
        {"D1 bypass",
         {"vidtools_cards 0"},
         "/dev/video0",
         VT_IOC_SET_BYPASS,
         arg<A>([](auto& a) {
             a.bypassMode = 1;
             // 6 lies within the accepted range, which ends at 7. The next case differs only in
             // asking for channel 9 and is refused.
             a.channel = 6;
             a.command = 900;
         }),
         "/dev/video0 VT_IOC_SET_BYPASS 0x00000384 bypassMode=1 channel=6 command=900 -> 0",
         0,
         [](const State& s, void*) {
             EXPECT_EQ(s.plugin[0].bypassMode, 1);
             EXPECT_EQ(s.plugin[0].bypassChannel, 6);
         }},
        {"bypass channel beyond 7",
         {"vidtools_cards 0"},
         "/dev/video0",
         VT_IOC_SET_BYPASS,
         arg<A>([](auto& a) {
             a.bypassMode = 1;
             a.channel = 9;
             a.command = 900;
         }),
         "/dev/video0 VT_IOC_SET_BYPASS 0x00000384 bypassMode=1 channel=9 command=900 -> -1 EINVAL",
         -1,
         nullptr},
        {"line lock",
         {"vidtools_cards 3"},
         "/dev/video24",
         VT_IOC_SET_LINELOCK,
         arg<A>([](auto& a) {
             // The channel and the enable flag are stored separately for the card, here card 3,
             // since 3 * 8 = 24.
             a.channel = 3;
             a.enable = 1;
             a.command = 930;
         }),
         "/dev/video24 VT_IOC_SET_LINELOCK 0x000003a2 channel=3 enable=1 command=930 -> 0",
         0,
         [](const State& s, void*) {
             EXPECT_EQ(s.plugin[3].linelockEnable, 1);
             EXPECT_EQ(s.plugin[3].linelockChannel, 3);
         }},
        {"input standards",
         {"vidtools_cards 0", "standard 0 1 pal", "standard 0 7 0x3000"},
         "/dev/video0",
         VT_IOC_GET_INPUT_STANDARDS,
         arg<A>([](auto& a) { a.command = 1001; }),
         "/dev/video0 VT_IOC_GET_INPUT_STANDARDS 0x000003e9 channel=0 command=1001 "
         "inputStandard=0x1000,0xff,0x1000,0x1000,0x1000,0x1000,0x1000,0x3000 -> 0",
         0,
         [](const State&, void* a) { EXPECT_EQ(static_cast<A*>(a)->inputStandard[1], 0xffu); }},
        {"private request on a port node",
         {"vidtools_cards 0"},
         "/dev/video3",
         VT_IOC_GET_INPUT_STANDARDS,
         arg<A>([](auto& a) { a.command = 1001; }),
         "/dev/video3 VT_IOC_GET_INPUT_STANDARDS 0x000003e9 -> -1 ENOTTY",
         -1,
         nullptr},
        {"input with a camera",
         {"vidtools_cards 1"},
         "/dev/video13",
         VIDIOC_ENUMINPUT,
         arg<v4l2_input>([](auto& i) { i.index = 1; }),
         "/dev/video13 VIDIOC_ENUMINPUT " + enumInputNumber() + " index=1 status=0x0 -> 0",
         0,
         [](const State&, void* a) {
             // Node 13 is card 1 (13 - 8 = 5). Its port nodes start at offset 3, so this is port 2
             // with inputs 4 and 5, and index 1 is input 5. The name counts inputs across the
             // card, not within the port.
             EXPECT_STREQ(reinterpret_cast<char*>(static_cast<v4l2_input*>(a)->name), "Input 5");
         }},
        {"input without a camera",
         {"vidtools_cards 1", "signal 1 5 0"},
         "/dev/video13",
         VIDIOC_ENUMINPUT,
         arg<v4l2_input>([](auto& i) { i.index = 1; }),
         "/dev/video13 VIDIOC_ENUMINPUT " + enumInputNumber() + " index=1 status=0x2 -> 0",
         0,
         [](const State&, void* a) {
             // The state line "signal 1 5 0" takes the camera off card 1, input 5, which is the
             // input reached here. The request itself still succeeds; the missing camera appears
             // only in the status field.
             EXPECT_EQ(static_cast<v4l2_input*>(a)->status, V4L2_IN_ST_NO_SIGNAL);
         }},
        {"the 32-bit request number",
         {"vidtools_cards 0", "signal 0 0 0"},
         "/dev/video3",
         0xC04C561A,
         arg<v4l2_input>(),
         "/dev/video3 VIDIOC_ENUMINPUT 0xc04c561a index=0 status=0x2 -> 0",
         0,
         nullptr},
        {"a port node has two inputs",
         {"vidtools_cards 0"},
         "/dev/video6",
         VIDIOC_ENUMINPUT,
         arg<v4l2_input>([](auto& i) { i.index = 2; }),
         "/dev/video6 VIDIOC_ENUMINPUT " + enumInputNumber() + " index=2 -> -1 EINVAL",
         -1,
         nullptr},
    });
}

// Shows how narrowly a fault applies. One on QUELBAR_IOC_INIT_AUDIO leaves the configuration read
// working, and one tied to /dev/video4 leaves /dev/video5 working. For configuration reads the
// table also tells a request that did nothing from one that did its work and then returned an odd
// result or size.
TEST(Faults, SelectedPerRequestAndNode) {
    struct Case {
        std::initializer_list<const char*> state;
        const char* path;
        unsigned long request;
        int result;
        int cbSize;  // for configuration reads
    } cases[] = {
        {{"board quelbarplus", "fault QUELBAR_IOC_GET_ALL_CONFIG fail"},
         "/dev/quelbar-ioctl0",
         QUELBAR_IOC_GET_ALL_CONFIG,
         -1,
         0x5a5a5a5a},
        {{"board quelbarplus", "fault QUELBAR_IOC_GET_ALL_CONFIG one"},
         "/dev/quelbar-ioctl0",
         QUELBAR_IOC_GET_ALL_CONFIG,
         1,
         1648},
        {{"board quelbarplus", "fault QUELBAR_IOC_GET_ALL_CONFIG cbsize=0"},
         "/dev/quelbar-ioctl0",
         QUELBAR_IOC_GET_ALL_CONFIG,
         0,
         0},
        {{"board quelbarplus", "fault QUELBAR_IOC_GET_ALL_CONFIG cbsize=1644"},
         "/dev/quelbar-ioctl0",
         QUELBAR_IOC_GET_ALL_CONFIG,
         0,
         1644},
        {{"board quelbarplus", "fault QUELBAR_IOC_INIT_AUDIO fail"},
         "/dev/quelbar-ioctl0",
         QUELBAR_IOC_GET_ALL_CONFIG,
         0,
         1648},
        {{"board quelbarplus", "fault QUELBAR_IOC_INIT_AUDIO fail"},
         "/dev/quelbar-ioctl0",
         QUELBAR_IOC_INIT_AUDIO,
         -1,
         0},
        {{"vidtools_cards 0", "fault VIDIOC_ENUMINPUT@/dev/video4 fail"},
         "/dev/video4",
         VIDIOC_ENUMINPUT,
         -1,
         0},
        {{"vidtools_cards 0", "fault VIDIOC_ENUMINPUT@/dev/video4 fail"},
         "/dev/video5",
         VIDIOC_ENUMINPUT,
         0,
         0},
        {{"board torvicplus", "fault VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED one"},
         "/dev/vq3350-ioctl0",
         VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED,
         1,
         0},
    };
    for (const Case& c : cases) {
        // The second state line is the fault, so every row needs at least two lines.
        SCOPED_TRACE(std::string(*(c.state.begin() + 1)) + " on " + c.path);
        State s = stateWith(c.state);
        // Kept so that a failed request can be shown to have changed nothing; the comparison below
        // uses the serialised text, which is what a state file would hold.
        const State before = s;
        union {
            quelbar_all_config_arg config;
            v4l2_input input;
        } a;
        // A recognisable fill. After a failed configuration read cbSize must still be 0x5a5a5a5a,
        // which proves that the record was not touched.
        std::memset(&a, 0x5a, sizeof a);
        // The fill would otherwise leave a huge index, and a port node has just two inputs, so the
        // request would be refused for that reason and not because of the fault.
        if (c.request == VIDIOC_ENUMINPUT) a.input.index = 0;
        const Outcome out = handleRequest(s, node(c.path), c.request, &a);
        EXPECT_EQ(out.result, c.result);
        if (c.result == -1) {
            EXPECT_EQ(out.err, EIO);
            EXPECT_FALSE(out.changed);
            EXPECT_EQ(serializeState(s), serializeState(before));
        }
        // In the other rows cbSize is only a placeholder and is not compared.
        if (c.request == QUELBAR_IOC_GET_ALL_CONFIG) {
            EXPECT_EQ(a.config.cbSize, c.cbSize);
        }
    }
}

// The number after board_cards is a count, while the one after vidtools_cards is a card index:
// "vidtools_cards 2" gives /dev/video23 (2 * 8 + 7) but not /dev/video15, which would be card 1.
// The Torvic rows pin the upper end for two cards, where node 17 opens and 18 does not.
// /proc/asound/cards goes through the same open path, so a missing sound card can be simulated
// too.
TEST(Faults, OpenOfAMissingOrFailedNode) {
    struct Case {
        std::initializer_list<const char*> state;
        const char* path;
        std::string log;
    } cases[] = {
        {{"board none"}, "/dev/quelbar-ioctl0", "/dev/quelbar-ioctl0 open -> -1 ENOENT"},
        {{"board quelbarplus"}, "/dev/quelbar-ioctl0", "/dev/quelbar-ioctl0 open -> 0"},
        {{"board quelbarplus", "fault open@/dev/quelbar-ioctl0 fail"},
         "/dev/quelbar-ioctl0",
         "/dev/quelbar-ioctl0 open -> -1 ENOENT"},
        {{"board torvic"}, "/dev/vq3350-ioctl1", "/dev/vq3350-ioctl1 open -> -1 ENOENT"},
        {{"board torvic"}, "/dev/video10", "/dev/video10 open -> -1 ENOENT"},
        {{"board torvic", "board_cards 2"}, "/dev/video17", "/dev/video17 open -> 0"},
        {{"board torvic", "board_cards 2"}, "/dev/video18", "/dev/video18 open -> -1 ENOENT"},
        {{"board drissa", "board_cards 2"}, "/dev/video23", "/dev/video23 open -> 0"},
        {{"board quelbarplus", "board_cards 2"}, "/dev/video8", "/dev/video8 open -> -1 ENOENT"},
        {{"vidtools_cards 2"}, "/dev/video23", "/dev/video23 open -> 0"},
        {{"vidtools_cards 2"}, "/dev/video15", "/dev/video15 open -> -1 ENOENT"},
        {{"board drissa", "asound_card missing"},
         "/proc/asound/cards",
         "/proc/asound/cards open -> -1 ENOENT"},
    };
    for (const Case& c : cases) {
        State s = stateWith(c.state);
        // The log line carries both the result and the error name, so comparing it covers the
        // whole outcome. A failed open and an absent board must give the same text.
        EXPECT_EQ(openOutcome(s, node(c.path)).log, c.log);
    }
}

}  // namespace
}  // namespace boardsim
