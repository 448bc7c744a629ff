// The Video4Linux2 nodes: standard requests of the camera nodes and the
// private requests of the plug-in's cards.
#include <linux/videodev2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "request_call.h"
#include "vidtools-ioctl.h"

namespace boardsim {
namespace {

// The 32-bit build's number for VIDIOC_ENUMINPUT (76-byte v4l2_input); a
// 64-bit caller may send it with its natural 80-byte record, which is what is
// filled in (only the fields up to `capabilities`, so a 76-byte record fits too).
constexpr uint32_t kEnumInput32 = 0xC04C561A;

// A control's position here is its index in a node's four stored values and in the state file's
// color line. Reordering the list would give saved values to other controls.
constexpr uint32_t kColourIds[kColourControls] = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST,
                                                  V4L2_CID_SATURATION, V4L2_CID_HUE};

// Returns -1 for an id that is not one of the four colour controls, which both callers turn into
// EINVAL.
int colourIndex(uint32_t id) {
    for (int i = 0; i < kColourControls; ++i)
        if (kColourIds[i] == id) return i;
    return -1;
}

// The override applies to node 0 alone. Otherwise the name depends on the board, and on Drissa,
// Wumbel and Torvic boards also on whether the node is one of the board's own cameras; other nodes
// are plain "vidcap".
const char* cardName(const State& s, int node) {
    if (s.querycapOverride && node == 0) return s.querycapCard.c_str();
    switch (s.board) {
        case Board::QuelbarPlus:
            return node == 0 ? "quelbar/quelbar+" : "quelbar";
        case Board::Drissa:
        case Board::Wumbel:
            return isBoardCameraNode(s, node) ? "vq3310" : "vidcap";
        case Board::TorvicPlus:
        case Board::Torvic:
            return isBoardCameraNode(s, node) ? "vq3350" : "vidcap";
        case Board::None:
            break;
    }
    return "vidcap";
}

int queryCap(Call& c) {
    auto* cap = c.argAs<v4l2_capability>();
    if (!cap) return c.fail(EFAULT);
    // Clearing the whole record also zeroes its reserved fields, so the caller's old bytes do not
    // show through.
    std::memset(cap, 0, sizeof *cap);
    std::snprintf(reinterpret_cast<char*>(cap->driver), sizeof cap->driver, "boardsim");
    // The name goes through "%s" because an override is free text and a percent sign in it must
    // not act as a format. Names longer than the 32-byte field are cut and still terminated.
    std::snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s",
                  cardName(c.state, c.node.number));
    std::snprintf(reinterpret_cast<char*>(cap->bus_info), sizeof cap->bus_info,
                  "platform:boardsim-%d", c.node.number);
    cap->version = 0x00060100;
    cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE | V4L2_CAP_STREAMING;
    // The extra flag tells the caller that device_caps is filled in.
    cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
    c.textField("card", reinterpret_cast<const char*>(cap->card));
    return 0;
}

int getCtrl(Call& c) {
    auto* ctl = c.argAs<v4l2_control>();
    if (!ctl) return c.fail(EFAULT);
    c.hexField("id", ctl->id);
    const int i = colourIndex(ctl->id);
    if (i < 0) return c.fail(EINVAL);
    // A node whose colours were never set answers with the default, 5000.
    ctl->value = c.state.colourOf(c.node.number)[i];
    c.field("value", ctl->value);
    return 0;
}

int setCtrl(Call& c) {
    auto* ctl = c.argAs<v4l2_control>();
    if (!ctl) return c.fail(EFAULT);
    c.hexField("id", ctl->id);
    c.field("value", ctl->value);
    const int i = colourIndex(ctl->id);
    if (i < 0) return c.fail(EINVAL);
    // This is a copy that starts from the defaults if the node has no entry yet. Setting only
    // contrast to 10 on a fresh node therefore stores 5000, 10, 5000, 5000. The value itself is
    // not range-checked.
    auto values = c.state.colourOf(c.node.number);
    values[i] = ctl->value;
    c.state.colour[c.node.number] = values;
    c.changed = true;
    return 0;
}

int enumInput(Call& c) {
    auto* in = c.argAs<v4l2_input>();
    if (!in) return c.fail(EFAULT);
    const uint32_t index = in->index;
    c.field("index", index);
    const int n = c.node.number;
    const int card = pluginCardOf(c.state, n);
    // Ports start at the fourth node of each group of eight: node 3 is port 0 and node 12 is port
    // 1 (12 % 8 - 3). The first three nodes of a group come out negative and are no port nodes.
    const int port = n % 8 - 3;
    const bool portNode = card >= 0 && port >= 0 && port < VIDTOOLS_PORTS_PER_CARD;
    // A port node has inputs 0 and 1, another node only input 0. EINVAL for the next index is how
    // a caller that counts upwards learns that the list has ended.
    if (index > (portNode ? 1u : 0u)) return c.fail(EINVAL);

    // Fill field by field so that nothing past `capabilities` is touched.
    std::memset(in->name, 0, sizeof in->name);
    in->type = V4L2_INPUT_TYPE_CAMERA;
    in->audioset = 0;
    in->tuner = 0;
    in->capabilities = V4L2_IN_CAP_STD;
    if (portNode) {
        // Two inputs per port, numbered across the card: port 1 with index 1 is input 3.
        const int input = 2 * port + static_cast<int>(index);
        std::snprintf(reinterpret_cast<char*>(in->name), sizeof in->name, "Input %d", input);
        in->std = c.state.plugin[card].standardSet[input];
        in->status = c.state.plugin[card].signal[input] ? 0 : V4L2_IN_ST_NO_SIGNAL;
    } else {
        std::snprintf(reinterpret_cast<char*>(in->name), sizeof in->name, "Camera");
        in->std = V4L2_STD_NTSC_M;
        in->status = 0;
    }
    c.hexField("status", in->status);
    return 0;
}

// ---- Private requests of the plug-in's cards, on control node 8 x card.

// The card whose control node this is; -1 when the node has no private requests.
int controlCard(const Call& c) {
    const int card = pluginCardOf(c.state, c.node.number);
    return card >= 0 && c.node.number % 8 == 0 ? card : -1;
}

// Common head of the private requests: argument, card, and the `command`
// field, which must repeat the request number.
VidToolsIoctlArg* privateArg(Call& c, int& card) {
    // card is written even on failure and may then be -1, so callers must test the returned
    // pointer before using it as an index. A node without private requests fails with ENOTTY
    // before the argument is looked at.
    card = controlCard(c);
    if (card < 0) {
        c.fail(ENOTTY);
        return nullptr;
    }
    auto* a = c.argAs<VidToolsIoctlArg>();
    if (!a) c.fail(EFAULT);
    return a;
}

// The field is logged before the comparison, so a mismatch can be read from the log. The cast lets
// a number with the top bit set compare equal to the unsigned request.
int checkCommand(Call& c, const VidToolsIoctlArg& a) {
    c.field("command", a.command);
    return static_cast<uint32_t>(a.command) == c.request ? 0 : c.fail(EINVAL);
}

int setStandard(Call& c) {
    int card;
    VidToolsIoctlArg* a = privateArg(c, card);
    if (!a) return -1;
    // The name is caller memory of unknown length: read at most a few bytes.
    char name[8] = {};
    if (a->standardName)
        std::memcpy(name, a->standardName, strnlen(a->standardName, sizeof name - 1));
    // At most seven characters were copied into the zeroed buffer, so the text is terminated. A
    // longer name is cut but cannot turn into a valid one, as both valid names are shorter than
    // seven.
    c.textField("standardName", a->standardName ? name : nullptr);
    if (checkCommand(c, *a) < 0) return -1;
    // A null pointer left the buffer empty, so it is refused here too. The comparison is
    // case-sensitive.
    if (std::strcmp(name, "NTSC") != 0 && std::strcmp(name, "PAL") != 0) return c.fail(EINVAL);
    c.state.plugin[card].standard = name;
    c.changed = true;
    return 0;
}

// Mode and channel are both checked before either is stored, so a refused request leaves the old
// pair in place.
int setBypass(Call& c) {
    int card;
    VidToolsIoctlArg* a = privateArg(c, card);
    if (!a) return -1;
    c.field("bypassMode", a->bypassMode);
    c.field("channel", a->channel);
    if (checkCommand(c, *a) < 0) return -1;
    if ((a->bypassMode != 0 && a->bypassMode != 1) || a->channel < 0 || a->channel > 7)
        return c.fail(EINVAL);
    c.state.plugin[card].bypassMode = a->bypassMode;
    c.state.plugin[card].bypassChannel = a->channel;
    c.changed = true;
    return 0;
}

// Only the channel is limited, to 0..7; enable is stored as given.
int setLinelock(Call& c) {
    int card;
    VidToolsIoctlArg* a = privateArg(c, card);
    if (!a) return -1;
    c.field("channel", a->channel);
    c.field("enable", a->enable);
    if (checkCommand(c, *a) < 0) return -1;
    if (a->channel < 0 || a->channel > 7) return c.fail(EINVAL);
    c.state.plugin[card].linelockEnable = a->enable;
    c.state.plugin[card].linelockChannel = a->channel;
    c.changed = true;
    return 0;
}

// The channel is logged but does not select anything: the standards of the whole card are
// returned. The state is only read, so changed stays false.
int getInputStandards(Call& c) {
    int card;
    VidToolsIoctlArg* a = privateArg(c, card);
    if (!a) return -1;
    c.field("channel", a->channel);
    if (checkCommand(c, *a) < 0) return -1;
    // The input count must not exceed kPluginInputs, the size of standardSet.
    for (int i = 0; i < VIDTOOLS_INPUTS_PER_CARD; ++i)
        a->inputStandard[i] = c.state.plugin[card].standardSet[i];
    c.hexListField("inputStandard", a->inputStandard, VIDTOOLS_INPUTS_PER_CARD);
    return 0;
}

}  // namespace

// The size of the record is part of a request number, so VIDIOC_ENUMINPUT differs between 32-bit
// and 64-bit callers and needs two entries with one handler. On i386 both numbers are the same and
// the second entry is left out. The null name closes the table.
const RequestEntry kVideoRequests[] = {
    {static_cast<uint32_t>(VIDIOC_QUERYCAP), "VIDIOC_QUERYCAP", NodeKind::Video, queryCap},
    {static_cast<uint32_t>(VIDIOC_G_CTRL), "VIDIOC_G_CTRL", NodeKind::Video, getCtrl},
    {static_cast<uint32_t>(VIDIOC_S_CTRL), "VIDIOC_S_CTRL", NodeKind::Video, setCtrl},
    {static_cast<uint32_t>(VIDIOC_ENUMINPUT), "VIDIOC_ENUMINPUT", NodeKind::Video, enumInput},
#if !defined(__i386__)
    {kEnumInput32, "VIDIOC_ENUMINPUT", NodeKind::Video, enumInput},
#endif
    {VT_IOC_SET_STANDARD, "VT_IOC_SET_STANDARD", NodeKind::Video, setStandard},
    {VT_IOC_SET_BYPASS, "VT_IOC_SET_BYPASS", NodeKind::Video, setBypass},
    {VT_IOC_SET_LINELOCK, "VT_IOC_SET_LINELOCK", NodeKind::Video, setLinelock},
    {VT_IOC_GET_INPUT_STANDARDS, "VT_IOC_GET_INPUT_STANDARDS", NodeKind::Video, getInputStandards},
    {0, nullptr, NodeKind::Video, nullptr},
};

}  // namespace boardsim
