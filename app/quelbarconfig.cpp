/*
 * Moves two held records between memory and the board's control node. Each method that talks to
 * the driver constructs its own Node and reports a node that will not open as NodeMissing, except
 * initBoardIfPending(), which returns nothing. load() fills both records at the start, read() and
 * write() handle the main one later, and the frame interleave methods send the channels held in
 * frame_. A pending flag links enterFrameInterleave() to initBoardIfPending(), so the board is set
 * up again after those modes.
 */
#include "quelbarconfig.h"

#include <cstring>

#include "devicelayer.h"

using devicelayer::Node;

// Only the pointer is kept, so the string must outlive this object.
QuelbarConfig::QuelbarConfig(const char* node) : node_(node) {}

QuelbarConfig::Result QuelbarConfig::load() {
    Node node(node_);
    if (!node.isOpen()) return Result::NodeMissing;
    std::memset(&config_, 0, sizeof config_);
    // Tested before the size, so a failed request is not reported as WrongSize on account of the
    // zeroed cbSize.
    loadFailed_ = node.request(QUELBAR_IOC_GET_ALL_CONFIG, &config_) < 0;
    Result result = Result::Ok;
    if (loadFailed_)
        result = Result::RequestFailed;
    else if (config_.cbSize != QUELBAR_ALL_CONFIG_SIZE)
        result = Result::WrongSize;
    node.request(QUELBAR_IOC_GET_FRAME_CHANNELS, frame_.channel_select);
    node.request(QUELBAR_IOC_GET_PREVIEW_CHANNELS, frame_.preview_channel);
    // Copied after the request so that both records name the same video standard; read() does this
    // too.
    frame_.quelbar_video_standard = config_.quelbar_video_standard;
    return result;
}

QuelbarConfig::Result QuelbarConfig::read() {
    Node node(node_);
    if (!node.isOpen()) return Result::NodeMissing;
    // Into a copy: the held record is what the dialogs show, and a failed
    // request must not leave it half overwritten.
    quelbar_all_config_arg fresh = config_;
    if (node.request(QUELBAR_IOC_GET_ALL_CONFIG, &fresh) < 0) return Result::RequestFailed;
    config_ = fresh;
    frame_.quelbar_video_standard = config_.quelbar_video_standard;
    return Result::Ok;
}

// Sends config_ as it stands, so loadFailed() must be false before this is called.
QuelbarConfig::Result QuelbarConfig::write() {
    Node node(node_);
    if (!node.isOpen()) return Result::NodeMissing;
    if (node.request(QUELBAR_IOC_SET_ALL_CONFIG, &config_) < 0) return Result::RequestFailed;
    return Result::Ok;
}

void QuelbarConfig::initBoardIfPending() {
    // Repeated calls cost nothing: a further request goes out only after enterFrameInterleave()
    // has set the flag again.
    if (!initPending_) return;
    initPending_ = false;
    Node node(node_);
    if (node.isOpen()) node.requestValue(QUELBAR_IOC_INIT_EVK, 0);
}

QuelbarConfig::Result QuelbarConfig::initAudio() {
    Node node(node_);
    if (!node.isOpen()) return Result::NodeMissing;
    if (node.requestValue(QUELBAR_IOC_INIT_AUDIO, 0) < 0) return Result::RequestFailed;
    return Result::Ok;
}

// Only a node that does not open is reported here and in writeFrameChannels:
// the program has no message for a refused mode or channel request.
QuelbarConfig::Result QuelbarConfig::enterFrameInterleave(VideoMode mode) {
    // Other modes return Ok without opening the node or marking the board for a new set-up.
    if (mode != SixteenCIF && mode != FourD1) return Result::Ok;
    Node node(node_);
    if (!node.isOpen()) return Result::NodeMissing;
    // The frame interleave modes leave the board's full-frame set-up behind.
    initPending_ = true;
    if (mode == SixteenCIF) {
        node.requestValue(QUELBAR_IOC_SET_16CIF_MODE, 0);
        node.request(QUELBAR_IOC_SET_16CIF_CHANNELS, frame_.channel_select);
        node.request(QUELBAR_IOC_SET_PREVIEW_CHANNELS, frame_.preview_channel);
    } else {
        node.requestValue(QUELBAR_IOC_SET_4D1_MODE, 0);
        node.request(QUELBAR_IOC_SET_4D1_CHANNELS, frame_.channel_select);
    }
    return Result::Ok;
}

// Sends no mode request and leaves the pending flag alone, so it suits channel edits while the
// mode is already active. Other modes send nothing.
QuelbarConfig::Result QuelbarConfig::writeFrameChannels(VideoMode mode) {
    Node node(node_);
    if (!node.isOpen()) return Result::NodeMissing;
    if (mode == SixteenCIF) {
        node.request(QUELBAR_IOC_SET_16CIF_CHANNELS, frame_.channel_select);
        node.request(QUELBAR_IOC_SET_PREVIEW_CHANNELS, frame_.preview_channel);
    } else if (mode == FourD1) {
        node.request(QUELBAR_IOC_SET_4D1_CHANNELS, frame_.channel_select);
    }
    return Result::Ok;
}

QuelbarConfig::Result QuelbarConfig::readDecoderStatus(int lost[QUELBAR_DECODER_COUNT],
                                                       int standard[QUELBAR_DECODER_COUNT]) {
    Node node(node_);
    if (!node.isOpen()) return Result::NodeMissing;
    // If the second request fails, lost may already hold new flags while standard does not, so use
    // the pair only on Ok.
    if (node.request(QUELBAR_IOC_GET_VIDEO_LOST, lost) < 0) return Result::RequestFailed;
    if (node.request(QUELBAR_IOC_GET_VIDEO_STANDARD, standard) < 0) return Result::RequestFailed;
    return Result::Ok;
}
