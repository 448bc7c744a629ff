// The Quelbar+ board's configuration as the program holds it: the driver's
// configuration record, the frame interleave channel record and the control
// node they travel through. All of the board's control traffic goes through
// here (and from here through the device layer); windows and dialogs are
// given this object and decide which message, if any, a failure shows.
#pragma once

#include "quelbar-ioctl-config.h"

class QuelbarConfig {
public:
    // The output-mode number of the record (current_video_mode_select).
    enum VideoMode : int {
        D1 = 0,
        TiledCIF = 1,
        Interleaved = 2,
        SixteenCIF = 3,
        FourD1 = 4,
    };

    enum class Result {
        Ok,
        NodeMissing,    // the control node did not open
        RequestFailed,  // the driver answered -1
        WrongSize,      // the record read has a cbSize other than the driver's
    };

    explicit QuelbarConfig(const char* node = QUELBAR_IOCTL_NODE);

    const char* node() const { return node_; }

    // The records the dialogs exchange fields with (setPrivateData and
    // getPrivateData take the record itself).
    quelbar_all_config_arg& record() { return config_; }
    const quelbar_all_config_arg& record() const { return config_; }
    quelbar_frame_interleave_config_arg& frame() { return frame_; }
    const quelbar_frame_interleave_config_arg& frame() const { return frame_; }

    int videoMode() const { return config_.current_video_mode_select; }
    void setVideoMode(VideoMode mode) { config_.current_video_mode_select = mode; }

    // Port A of the Quelbar+ chip carries a frame-interleaved stream (a mode
    // beyond the line-interleaved ones): only that can be previewed in the
    // interleaved output mode.
    bool portAFrameInterleaved() const {
        return config_._quelbar_interleaved_arg.interleaved_mode[0][0] >
               EVK_PROPERTIES_INTERLEAVED_MODE_4_LINE;
    }

    // The first read at start-up: the record is cleared before the request,
    // so after a failed read it holds zeros, and the frame and preview
    // channels are read either way. After a failed request loadFailed() stays
    // true: zeros must not be written back over the board's settings.
    Result load();
    bool loadFailed() const { return loadFailed_; }

    // Reads the record again; on failure the held record is left as it was.
    Result read();
    // Writes the whole record.
    Result write();

    // QUELBAR_IOC_INIT_EVK, only when the board is not initialised for the
    // full-frame modes yet (at start, and after a frame interleave mode).
    void initBoardIfPending();
    Result initAudio();

    // Switches the board into 16-CIF or 4-D1 frame interleave and sends the
    // held channels (16-CIF: the preview channels too).
    Result enterFrameInterleave(VideoMode mode);
    // Sends the held channels of the given frame interleave mode.
    Result writeFrameChannels(VideoMode mode);

    // Video-lost and standard flags of the sixteen decoders; stops at the
    // first failed request.
    Result readDecoderStatus(int lost[QUELBAR_DECODER_COUNT], int standard[QUELBAR_DECODER_COUNT]);

private:
    const char* node_;
    quelbar_all_config_arg config_ = {};
    quelbar_frame_interleave_config_arg frame_ = {};
    bool loadFailed_ = false;
    bool initPending_ = true;
};
