/*
 * Turns each board operation into driver requests: open the node, send, and let the owning object
 * close it on return. A node that does not open ends the operation before anything is sent. The
 * vq3350 requests use a local owner class around open_io_dev, the others devicelayer::Node. The
 * three colour operations share one exchange routine and differ in the request code and in whether
 * the values left by the driver reach the caller.
 */
#include "boardcontrol.h"

#include <linux/videodev2.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "boardprobes.h"
#include "devicelayer.h"
#include "devicetables.h"
#include "vq3310-ioctl.h"
#include "vq3350-ioctl.h"

using devicelayer::Node;
using Result = BoardControl::Result;

namespace {

// The vq3350 node is opened through open_io_dev, which prints its own line.
class Vq3350Node {
public:
    // The 0 makes open_io_dev open the node; any other descriptor would come back unchanged.
    explicit Vq3350Node(int card) : fd_(open_io_dev(0, card)) {}
    ~Vq3350Node() {
        if (fd_ >= 0) devicelayer::closeNode(fd_);
    }
    Vq3350Node(const Vq3350Node&) = delete;
    Vq3350Node& operator=(const Vq3350Node&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

BoardType BoardControl::detect(int card, BoardType fallback) {
    static const BoardType order[] = {Drissa_EVK, Drissa_Wumbel, Torvic_Plus_EVK, Torvic_EVK,
                                      Qeulbarplus_EVK};
    for (BoardType type : order)
        if (checkBoardType(type, card)) return type;
    // Nodes that do not open also end here, so the answer does not tell an absent board from an
    // unknown one.
    return fallback;
}

Result BoardControl::setVideoStandard(int card, bool isNTSC) const {
    torvic_ioctl_cmd cmd;
    cmd.arg1 = isNTSC ? VQ3350_LINES_NTSC : VQ3350_LINES_PAL;
    cmd.arg2 = 0;
    cmd.ret = 0;
    Vq3350Node node(card);
    if (!node.isOpen()) return Result::NodeMissing;
    if (devicelayer::request(node.fd(), VQ3350_IOC_SET_VIDEO_STANDARD, &cmd) < 0)
        return Result::RequestFailed;
    return Result::Ok;
}

Result BoardControl::setFrameInterleave8D1(int card) const {
    Vq3350Node node(card);
    if (!node.isOpen()) return Result::NodeMissing;
    if (devicelayer::requestValue(node.fd(), VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED, 0) < 0)
        return Result::RequestFailed;
    return Result::Ok;
}

Result BoardControl::setPassThru(int card, int channel, bool d1) const {
    vq3310_user_struct arg;
    std::memset(&arg, 0, sizeof arg);
    // With d1 the field is the camera itself, otherwise a group of four: channel 5 gives 5 with d1
    // and 1 without.
    arg.channel_select = d1 ? channel : (channel != 0 ? 1 : 0);
    arg.register_value = d1 ? 1 : 0;

    char path[32];
    std::snprintf(path, sizeof path, VQ3310_IOCTL_NODE_FORMAT, card + 1);
    Node node(path);
    if (!node.isOpen()) return Result::NodeMissing;
    // Only -1 counts as refused on this node.
    if (node.request(d1 ? VQ3310_IOC_SET_D1_PASSTHRU : VQ3310_IOC_SET_CIF_PASSTHRU, &arg) == -1)
        return Result::RequestFailed;
    return Result::Ok;
}

Result BoardControl::readColour(int card, int camera, ColourValues& values) const {
    ColourValues read{};
    const Result result = exchangeColour(card, camera, VIDIOC_G_CTRL, read);
    // The caller's array is touched only after success; until then the work is done on the local
    // copy.
    if (result == Result::Ok) values = read;
    return result;
}

Result BoardControl::writeColour(int card, int camera, const ColourValues& values) const {
    // What the driver hands back is not kept: the values stay as chosen.
    ColourValues sent = values;
    return exchangeColour(card, camera, VIDIOC_S_CTRL, sent);
}

Result BoardControl::writeDefaultColour(int card, int camera, ColourValues& handedBack) const {
    ColourValues values;
    std::copy(defaultColorControlValues, defaultColorControlValues + 4, values.begin());
    const Result result = exchangeColour(card, camera, VIDIOC_S_CTRL, values);
    if (result == Result::Ok) handedBack = values;
    return result;
}

Result BoardControl::exchangeColour(int card, int camera, unsigned long request,
                                    ColourValues& values) const {
    Node node(colorControlNode(type_, card, camera));
    if (!node.isOpen()) return Result::NodeMissing;
    for (std::size_t i = 0; i < values.size(); ++i) {
        v4l2_control ctrl;
        std::memset(&ctrl, 0, sizeof ctrl);
        ctrl.id = ctrl_id_table[i];
        // A control the driver leaves untouched keeps this number: 0 when called from readColour,
        // the sent value in a write.
        ctrl.value = values[i];
        node.request(request, &ctrl);
        values[i] = ctrl.value;
    }
    return Result::Ok;
}
