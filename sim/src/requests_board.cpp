// The boards' own control nodes: vq3310, vq3350 and Quelbar+.
#include <linux/videodev2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config_fields.h"
#include "request_call.h"
#include "vq3310-ioctl.h"
#include "vq3350-ioctl.h"

namespace boardsim {
namespace {

// ---- vq3310: every request takes a vq3310_user_struct; node N is card N - 1.

void logUserStruct(Call& c, const vq3310_user_struct& u) {
    // Both register fields are cast to unsigned so that values with the top bit set are logged as
    // their bit pattern and not as negative numbers.
    c.field("is_ntsc", u.is_ntsc);
    c.field("pixel_format", u.pixel_format);
    c.field("channel_select", u.channel_select);
    c.hexField("register_address", static_cast<uint32_t>(u.register_address));
    c.hexField("register_value", static_cast<uint32_t>(u.register_value));
    // Only whether the pointer is null is logged; the caller's text behind it is not read.
    c.fields += u.filename ? " filename=set" : " filename=null";
}

// An override from the state wins when it is zero or more, so 0 is a valid identification and only
// a negative value means none is set. Without one, Wumbel has its own number and the other boards
// share the EVK one.
uint32_t vq3310Id(const State& s) {
    if (s.vq3310Id >= 0) return static_cast<uint32_t>(s.vq3310Id);
    return s.board == Board::Wumbel ? VQ3310_ID_DRISSA_WUMBEL : VQ3310_ID_DRISSA_EVK;
}

// The value goes back in the record's ret field while the request itself returns 0. A register
// other than the identification one reads as 0 and is not an error. The state is only read, so
// changed stays false.
int vq3310ReadRegister(Call& c) {
    auto* u = c.argAs<vq3310_user_struct>();
    if (!u) return c.fail(EFAULT);
    logUserStruct(c, *u);
    // An override may use the full 32 bits, so a number above INT32_MAX lands in ret as a negative
    // value with the same bits; the log line turns it back.
    u->ret = static_cast<int32_t>(
        static_cast<uint32_t>(u->register_address) == VQ3310_ID_REGISTER ? vq3310Id(c.state) : 0);
    c.hexField("ret", static_cast<uint32_t>(u->ret));
    return 0;
}

// Shared body of both pass-through requests. lastChannel is inclusive: 1 for cif, 7 for d1. The
// record is logged before the range check, so a refused call still shows its arguments. The mode
// text must be one that the state file's passthru reader accepts, or the saved state cannot be
// read back.
int vq3310PassThru(Call& c, const char* mode, int lastChannel) {
    auto* u = c.argAs<vq3310_user_struct>();
    if (!u) return c.fail(EFAULT);
    logUserStruct(c, *u);
    if (u->channel_select < 0 || u->channel_select > lastChannel) return c.fail(EINVAL);
    // Node 1 writes entry 0 and node 2 entry 1, the only two there are. Mode and channel are
    // replaced together, so the last request on a card wins.
    c.state.passThru[c.node.number - 1] = {mode, u->channel_select};
    c.changed = true;
    return 0;
}

// channel_select 0 = first four cameras, 1 = last four.
int vq3310CifPassThru(Call& c) {
    return vq3310PassThru(c, "cif", 1);
}
int vq3310D1PassThru(Call& c) {
    return vq3310PassThru(c, "d1", 7);
}

// ---- vq3350: node N is card N.

int vq3350SetStandard(Call& c) {
    // The three fields are logged before arg1 is checked. Only arg1 has an effect, and it must be
    // one of the two line counts; another value ends in EINVAL with the state untouched.
    auto* cmd = c.argAs<torvic_ioctl_cmd>();
    if (!cmd) return c.fail(EFAULT);
    c.field("arg1", cmd->arg1);
    c.field("arg2", cmd->arg2);
    c.field("ret", cmd->ret);
    if (cmd->arg1 != VQ3350_LINES_NTSC && cmd->arg1 != VQ3350_LINES_PAL) return c.fail(EINVAL);
    c.state.torvicStandard[c.node.number] = cmd->arg1;
    c.state.torvic8d1[c.node.number] = 0;  // a line standard ends frame interleave
    c.changed = true;
    return 0;
}

// Takes no argument. The stored line standard is kept, so a card can have both set until the next
// standard request clears this flag.
int vq3350Set8d1(Call& c) {
    c.state.torvic8d1[c.node.number] = 1;
    c.changed = true;
    return 0;
}

// The match fields and the size are logged but not checked, so the answer depends on reg alone.
int vq3350ReadRegister(Call& c) {
    auto* r = c.argAs<v4l2_dbg_register>();
    if (!r) return c.fail(EFAULT);
    c.field("match.type", r->match.type);
    c.field("match.addr", r->match.addr);
    c.field("size", r->size);
    c.hexField("reg", r->reg);
    // The board's own number is chosen first and then replaced if the state holds an override of
    // zero or more.
    uint64_t id = c.state.board == Board::TorvicPlus ? VQ3350_ID_TORVIC_PLUS : VQ3350_ID_TORVIC;
    if (c.state.vq3350Id >= 0) id = static_cast<uint64_t>(c.state.vq3350Id);
    r->val = r->reg == VQ3350_ID_REGISTER ? id : 0;
    c.hexField("val", r->val);
    return 0;
}

// ---- Quelbar+.

template <int N>
int quelbarGetInts(Call& c, const char* name, const std::array<int32_t, N>& from) {
    // The argument is the first of N consecutive integers, so the caller must supply room for 64
    // bytes when N is 16 and 8 bytes when N is 2.
    auto* out = c.argAs<int32_t>();
    if (!out) return c.fail(EFAULT);
    std::memcpy(out, from.data(), sizeof(int32_t) * N);
    c.listField(name, out, N);
    return 0;
}

// Values are stored as they come, without a range check, so -1 in a preview channel is accepted. N
// is an int while std::array counts in size_t, so it cannot be deduced and callers have to spell
// it out.
template <int N>
int quelbarSetInts(Call& c, const char* name, std::array<int32_t, N>& to) {
    const auto* in = c.argAs<int32_t>();
    if (!in) return c.fail(EFAULT);
    c.listField(name, in, N);
    std::memcpy(to.data(), in, sizeof(int32_t) * N);
    c.changed = true;
    return 0;
}

// The argument is logged but does not influence the mode. The mode text must be in the word list
// of the state file's quelbar_frame_mode key, or the saved state would be refused on the next
// load.
int quelbarSetFrameMode(Call& c, const char* mode) {
    c.field("arg", c.argValue());
    c.state.frameMode = mode;
    c.changed = true;
    return 0;
}

int quelbarSet16CifMode(Call& c) {
    return quelbarSetFrameMode(c, "16cif");
}
int quelbarSet4D1Mode(Call& c) {
    return quelbarSetFrameMode(c, "4d1");
}

// Besides counting the call, this drops the frame mode back to none, so a mode has to be set again
// afterwards. Channels, preview and the configuration record are kept.
int quelbarInitEvk(Call& c) {
    c.field("arg", c.argValue());
    c.state.initEvkCount++;
    c.state.frameMode = "none";
    c.changed = true;
    return 0;
}

// Only counts the call; unlike the EVK request it leaves the frame mode alone.
int quelbarInitAudio(Call& c) {
    c.field("arg", c.argValue());
    c.state.initAudioCount++;
    c.changed = true;
    return 0;
}

// The 16CIF and 4D1 channel requests both lead here and share one list, so setting one overwrites
// the other and the get request returns whichever came last.
int quelbarSetChannels(Call& c) {
    return quelbarSetInts<16>(c, "channel_select", c.state.frameChannels);
}
int quelbarGetChannels(Call& c) {
    return quelbarGetInts<16>(c, "channel_select", c.state.frameChannels);
}
int quelbarSetPreview(Call& c) {
    return quelbarSetInts<2>(c, "preview_channel", c.state.previewChannels);
}
int quelbarGetPreview(Call& c) {
    return quelbarGetInts<2>(c, "preview_channel", c.state.previewChannels);
}
// No request in this table changes this list or the video standards; their values come from the
// defaults or the state file.
int quelbarGetVideoLost(Call& c) {
    return quelbarGetInts<16>(c, "lost", c.state.videoLost);
}
int quelbarGetVideoStandard(Call& c) {
    return quelbarGetInts<16>(c, "standard", c.state.videoStandard);
}

// The fields a test looks at first; the rest is in `boardsim config`.
void logConfigSummary(Call& c, const quelbar_all_config_arg& r) {
    c.field("cbSize", r.cbSize);
    c.field("quelbar_video_standard", r.quelbar_video_standard);
    c.field("current_video_mode_select", r.current_video_mode_select);
    c.field("interleaved_mode[0][0]", r._quelbar_interleaved_arg.interleaved_mode[0][0]);
}

int quelbarGetAllConfig(Call& c) {
    auto* r = c.argAs<quelbar_all_config_arg>();
    if (!r) return c.fail(EFAULT);
    *r = c.state.config;
    // Set again after the copy because the stored record may carry whatever cbSize a caller passed
    // to the set request.
    r->cbSize = QUELBAR_ALL_CONFIG_SIZE;
    // The rfind call with position 0 is a prefix test, and 7 is the length of the prefix:
    // "cbsize=100" reports 100. Only the caller's copy gets this size; the stored record keeps its
    // own.
    if (c.faultKind.rfind("cbsize=", 0) == 0) r->cbSize = std::atoi(c.faultKind.c_str() + 7);
    logConfigSummary(c, *r);
    return 0;
}

int quelbarSetAllConfig(Call& c) {
    const auto* r = c.argAs<quelbar_all_config_arg>();
    if (!r) return c.fail(EFAULT);
    logConfigSummary(c, *r);
    // The differences must be described before the assignment below, since afterwards the old and
    // new records would be equal.
    c.fields += " changed=" + describeConfigChanges(c.state.config, *r);
    c.state.config = *r;
    c.changed = true;
    return 0;
}

}  // namespace

// The entry with the null name closes the table, so new requests go before it. The same holds for
// the two tables below.
const RequestEntry kVq3310Requests[] = {
    {VQ3310_IOC_READ_REGISTER, "VQ3310_IOC_READ_REGISTER", NodeKind::Vq3310, vq3310ReadRegister},
    {VQ3310_IOC_SET_CIF_PASSTHRU, "VQ3310_IOC_SET_CIF_PASSTHRU", NodeKind::Vq3310,
     vq3310CifPassThru},
    {VQ3310_IOC_SET_D1_PASSTHRU, "VQ3310_IOC_SET_D1_PASSTHRU", NodeKind::Vq3310, vq3310D1PassThru},
    {0, nullptr, NodeKind::Vq3310, nullptr},
};

const RequestEntry kVq3350Requests[] = {
    {VQ3350_IOC_SET_VIDEO_STANDARD, "VQ3350_IOC_SET_VIDEO_STANDARD", NodeKind::Vq3350,
     vq3350SetStandard},
    {VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED, "VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED", NodeKind::Vq3350,
     vq3350Set8d1},
    {static_cast<uint32_t>(VIDIOC_DBG_G_REGISTER), "VIDIOC_DBG_G_REGISTER", NodeKind::Vq3350,
     vq3350ReadRegister},
    {0, nullptr, NodeKind::Vq3350, nullptr},
};

const RequestEntry kQuelbarRequests[] = {
    {QUELBAR_IOC_SET_16CIF_MODE, "QUELBAR_IOC_SET_16CIF_MODE", NodeKind::Quelbar,
     quelbarSet16CifMode},
    {QUELBAR_IOC_SET_16CIF_CHANNELS, "QUELBAR_IOC_SET_16CIF_CHANNELS", NodeKind::Quelbar,
     quelbarSetChannels},
    {QUELBAR_IOC_GET_FRAME_CHANNELS, "QUELBAR_IOC_GET_FRAME_CHANNELS", NodeKind::Quelbar,
     quelbarGetChannels},
    {QUELBAR_IOC_INIT_EVK, "QUELBAR_IOC_INIT_EVK", NodeKind::Quelbar, quelbarInitEvk},
    {QUELBAR_IOC_SET_PREVIEW_CHANNELS, "QUELBAR_IOC_SET_PREVIEW_CHANNELS", NodeKind::Quelbar,
     quelbarSetPreview},
    {QUELBAR_IOC_GET_PREVIEW_CHANNELS, "QUELBAR_IOC_GET_PREVIEW_CHANNELS", NodeKind::Quelbar,
     quelbarGetPreview},
    {QUELBAR_IOC_SET_4D1_CHANNELS, "QUELBAR_IOC_SET_4D1_CHANNELS", NodeKind::Quelbar,
     quelbarSetChannels},
    {QUELBAR_IOC_GET_ALL_CONFIG, "QUELBAR_IOC_GET_ALL_CONFIG", NodeKind::Quelbar,
     quelbarGetAllConfig},
    {QUELBAR_IOC_SET_ALL_CONFIG, "QUELBAR_IOC_SET_ALL_CONFIG", NodeKind::Quelbar,
     quelbarSetAllConfig},
    {QUELBAR_IOC_SET_4D1_MODE, "QUELBAR_IOC_SET_4D1_MODE", NodeKind::Quelbar, quelbarSet4D1Mode},
    {QUELBAR_IOC_INIT_AUDIO, "QUELBAR_IOC_INIT_AUDIO", NodeKind::Quelbar, quelbarInitAudio},
    {QUELBAR_IOC_GET_VIDEO_LOST, "QUELBAR_IOC_GET_VIDEO_LOST", NodeKind::Quelbar,
     quelbarGetVideoLost},
    {QUELBAR_IOC_GET_VIDEO_STANDARD, "QUELBAR_IOC_GET_VIDEO_STANDARD", NodeKind::Quelbar,
     quelbarGetVideoStandard},
    {0, nullptr, NodeKind::Quelbar, nullptr},
};

}  // namespace boardsim
