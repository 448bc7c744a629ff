// Quelbar+ settings dialogs of the main window: creation, wiring, launchers
// and the change slots that carry each edit to the driver.
#include <QPushButton>
#include <cstdio>

#include "devicelayer.h"
#include "quelbarAudioSettingDlg.h"
#include "quelbarAutoDetectDlg.h"
#include "quelbarCIFSettingDlg.h"
#include "quelbarColorControlDlg.h"
#include "quelbarD1SettingDlg.h"
#include "quelbarFrameInterleaveDlg.h"
#include "quelbarInterSettingDlg.h"
#include "xnomvex.h"

namespace {

const char kCannotOpenQuelbarNode[] = "Can't open /dev/quelbar-ioctl0\n";

// Output modes the window can be in (current_video_mode_select).
enum QuelbarVideoMode {
    // The numbers are fixed because current_video_mode_select is compared with them and is also
    // handed to the frame interleave dialog as it is. Renumbering here alone would open the wrong
    // dialog.
    kModeD1 = 0,
    kModeTiledCIF = 1,
    kModeInterleaved = 2,
    kMode16CIF = 3,
    kMode4D1 = 4
};

// Adds no line end, so the text must bring its own. The flush makes the line appear at once even
// when stdout is a pipe or a file.
void printLine(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// An open dialog is only brought to the front.
void bringUp(QWidget* dialog) {
    // show() does nothing for a dialog that is already visible, perhaps behind another window; the
    // two calls after it bring that one forward.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace

// Has to run before connectQuelbarDialogs() and before any launcher, since they use these pointers
// without a check.
void xNomvex::createQuelbarDialogs() {
    audioSettingDlg = new quelbarAudioSettingDlg(nullptr);
    colorSettingDlg = new quelbarColorControlDlg(nullptr);
    d1SettingDlg = new quelbarD1SettingDlg(nullptr);
    cifSettingDlg = new quelbarCIFSettingDlg(nullptr);
    interleavedSettingDlg = new quelbarInterSettingDlg(nullptr);
    frameInterleaveDlg = new quelbarFrameInterleaveDlg(nullptr);
    autoDetectDlg = new quelbarAutoDetectDlg(nullptr);
}

// Most signals lead to a slot that fetches the dialog's values into the window's record and sends
// them on. Two differ: a new colour camera only reloads the dialog, and the auto-detect request
// reads from the board. Call this once only, because a second call would double the connections
// and each edit would be handled twice.
void xNomvex::connectQuelbarDialogs() {
    connect(audioSettingDlg, &quelbarAudioSettingDlg::selectedAudioChanged, this,
            &xNomvex::audioChanged);
    connect(colorSettingDlg, &quelbarColorControlDlg::changeColorCameraChanged, this,
            &xNomvex::colorCameraChanged);
    connect(colorSettingDlg, &quelbarColorControlDlg::changeColorValueChanged, this,
            &xNomvex::colorValueChanged);
    connect(d1SettingDlg, &quelbarD1SettingDlg::changeD1Setting, this, &xNomvex::d1SettingChanged);
    connect(cifSettingDlg, &quelbarCIFSettingDlg::changeCifSetting, this,
            &xNomvex::cifSettingChanged);
    connect(interleavedSettingDlg, &quelbarInterSettingDlg::changeInterSetting, this,
            &xNomvex::interleavedSettingChanged);
    connect(frameInterleaveDlg, &quelbarFrameInterleaveDlg::changeFrameInterleaveSetting, this,
            &xNomvex::frameInterleaveSettingChanged);
    connect(autoDetectDlg, &quelbarAutoDetectDlg::detectVideoDecoder, this,
            &xNomvex::readVideoDecoderStatus);
}

// "Parameter" on a Quelbar+ board: the dialog of the window's output mode,
// loaded with the configuration as the driver holds it now.
void xNomvex::launchQuelbarModeDialog() {
    // When the configuration cannot be read no dialog opens, in any mode, so the user never edits
    // values left from an earlier read.
    if (getDeviceConfiguration() != 0) return;
    quelbar_all_config_arg& config = _globe_quelbar_all_config_manager;
    switch (current_video_mode_select) {
        case kModeD1:
            // Set after the read above and before the record goes to the dialog, so that the
            // dialog is given the window's mode and not whatever the read left in this field. The
            // next two cases do the same.
            config.current_video_mode_select = kModeD1;
            d1SettingDlg->setPrivateData(&config);
            bringUp(d1SettingDlg);
            break;
        case kModeTiledCIF:
            config.current_video_mode_select = kModeTiledCIF;
            cifSettingDlg->setPrivateData(&config);
            bringUp(cifSettingDlg);
            break;
        case kModeInterleaved:
            config.current_video_mode_select = kModeInterleaved;
            // This dialog alone is told whether a preview is running, and it learns so before it
            // receives the values.
            interleavedSettingDlg->setStartFlag(isStreaming);
            interleavedSettingDlg->setPrivateData(&config);
            bringUp(interleavedSettingDlg);
            break;
        // Both frame interleave modes share one dialog and use a record of their own, not the one
        // the other dialogs edit. The dialog is therefore told separately which mode applies, 3
        // for 16 CIF or 4 for 4 D1.
        case kMode16CIF:
        case kMode4D1:
            frameInterleaveDlg->setPrivateData(&_globe_quelbar_frame_config_manager);
            frameInterleaveDlg->setVisible(true);
            frameInterleaveDlg->setFrameInterleaveMode(current_video_mode_select);
            frameInterleaveDlg->raise();
            frameInterleaveDlg->activateWindow();
            break;
        default:
            break;
    }
}

// The configuration is read again at each opening, so the sliders start from the driver's values.
// While the dialog stays open, colorCameraChanged() relies on the window's record instead.
void xNomvex::launchQuelbarColorDialog() {
    if (getDeviceConfiguration() != 0) return;
    colorSettingDlg->setPrivateData(&_globe_quelbar_all_config_manager);
    bringUp(colorSettingDlg);
}

void xNomvex::setAudioPara() {
    if (getDeviceConfiguration() != 0) return;
    audioSettingDlg->setPrivateData(&_globe_quelbar_all_config_manager);
    bringUp(audioSettingDlg);
}

// Unlike the other launchers this reads nothing first. The dialog is filled by
// readVideoDecoderStatus(), once it signals that detection is wanted.
void xNomvex::quelbarAutoDetect() {
    bringUp(autoDetectDlg);
}

// The dialog's values must reach the record first, since writeDeviceConfiguration() is given no
// values of its own. The colour, D1, CIF and interleaved slots keep the same order.
void xNomvex::audioChanged() {
    audioSettingDlg->getPrivateData(&_globe_quelbar_all_config_manager);
    writeDeviceConfiguration();
}

// Another camera chosen: the dialog shows that camera's values from the
// window's record; nothing changes on the board.
void xNomvex::colorCameraChanged() {
    // Data goes from the record to the dialog here, the opposite way to colorValueChanged().
    // Fetching instead would store the values still on display, which belong to the camera just
    // left.
    colorSettingDlg->setPrivateData(&_globe_quelbar_all_config_manager);
}

void xNomvex::colorValueChanged() {
    colorSettingDlg->getPrivateData(&_globe_quelbar_all_config_manager);
    writeDeviceConfiguration();
}

void xNomvex::d1SettingChanged() {
    d1SettingDlg->getPrivateData(&_globe_quelbar_all_config_manager);
    writeDeviceConfiguration();
}

void xNomvex::cifSettingChanged() {
    cifSettingDlg->getPrivateData(&_globe_quelbar_all_config_manager);
    writeDeviceConfiguration();
}

// Pictures can be started only when port A of the Quelbar+ chip carries a
// frame-interleaved stream at 27 MHz.
void xNomvex::interleavedSettingChanged() {
    quelbar_all_config_arg& config = _globe_quelbar_all_config_manager;
    interleavedSettingDlg->getPrivateData(&config);
    const quelbar_interleaved_arg& interleaved = config._quelbar_interleaved_arg;
    // Index 0 is port A. The test is strict, so 4-line mode itself does not pass, and it relies on
    // the frame-interleaved modes being numbered above the line-interleaved ones. Both conditions
    // must hold: a frame mode at another output rate leaves the buttons disabled.
    const bool canStream =
        interleaved.interleaved_mode[0][0] > EVK_PROPERTIES_INTERLEAVED_MODE_4_LINE &&
        interleaved.interleaved_output_rate[0] == QUELBAR_FRAME_INTERLEAVED_PLL_DIVIDER_FOUR;
    startButton->setEnabled(canStream);
    stopButton->setEnabled(canStream);
    // Written whatever canStream says: a setting that cannot be previewed is still a valid one for
    // the board.
    writeDeviceConfiguration();
}

// Sends the channel choice with requests of its own and not through writeDeviceConfiguration().
// The record is updated on every board and even when the node does not open; only the requests
// depend on those checks.
void xNomvex::frameInterleaveSettingChanged() {
    quelbar_frame_interleave_config_arg& frame = _globe_quelbar_frame_config_manager;
    frameInterleaveDlg->getPrivateData(&frame);
    if (boardType != Qeulbarplus_EVK) return;
    devicelayer::Node node(videoIoctlName);
    if (!node.isOpen()) {
        printLine(kCannotOpenQuelbarNode);
        return;
    }
    // 16 CIF needs two requests, the channels and then the preview channel, while 4 D1 sends its
    // channels only. In any other mode the edit stays in the record and nothing is sent.
    if (current_video_mode_select == kMode16CIF) {
        node.request(QUELBAR_IOC_SET_16CIF_CHANNELS, frame.channel_select);
        node.request(QUELBAR_IOC_SET_PREVIEW_CHANNELS, frame.preview_channel);
    } else if (current_video_mode_select == kMode4D1) {
        node.request(QUELBAR_IOC_SET_4D1_CHANNELS, frame.channel_select);
    }
}

// Answers the auto-detect dialog with the state of the video decoders. The dialog is updated only
// when both queries succeed; after any failure it keeps showing what it had, so it never mixes new
// and old results.
void xNomvex::readVideoDecoderStatus() {
    if (boardType != Qeulbarplus_EVK) return;
    devicelayer::Node node(videoIoctlName);
    if (!node.isOpen()) {
        printLine(kCannotOpenQuelbarNode);
        return;
    }
    // One entry per decoder in each array, cleared so that no entry is undefined before the driver
    // fills it.
    int lost[QUELBAR_DECODER_COUNT] = {};
    int standard[QUELBAR_DECODER_COUNT] = {};
    if (node.request(QUELBAR_IOC_GET_VIDEO_LOST, lost) < 0) return;
    if (node.request(QUELBAR_IOC_GET_VIDEO_STANDARD, standard) < 0) return;
    autoDetectDlg->updateAllControl(lost, standard);
}
