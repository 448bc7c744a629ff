// Board detection, the shape of the window per board, the Quelbar+
// configuration traffic and the standard, radio and resolution slots.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <cstring>

#include "boardprobes.h"
#include "cameradlg.h"
#include "devicelayer.h"
#include "xnomvex.h"

namespace {

// Flushes at once, so the line does not wait in the buffer when standard output is a pipe or a
// file.
void printLine(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

const char kCannotOpenQuelbar[] = "Can't open /dev/quelbar-ioctl0\n";

}  // namespace

// The leading :: calls the free function. Without it the name would find this member again and the
// call would recurse without end.
bool xNomvex::checkBoardType(BoardType type, int card) {
    return ::checkBoardType(type, card);
}

void xNomvex::detectBoard() {
    // The first type that answers on card 0 wins and ends the search, so the order decides when a
    // board would answer to more than one probe.
    static const BoardType order[] = {Drissa_EVK, Drissa_Wumbel, Torvic_Plus_EVK, Torvic_EVK,
                                      Qeulbarplus_EVK};
    for (BoardType type : order) {
        if (checkBoardType(type, 0)) {
            boardType = type;
            return;
        }
    }
    // Nothing answered: the preset Torvic Plus shape stays.
}

void xNomvex::adaptToBoard() {
    // resolutionChanged goes by the index of an entry, so the order of the addItem calls is part
    // of the behaviour: moving an entry changes what choosing it does.
    switch (boardType) {
        case Drissa_EVK:
            resolutionComboBox->show();
            resolutionComboBox->addItem(tr("CIF"));
            resolutionComboBox->addItem(tr("Half-D1"));
            d1Button->hide();
            cifButton->hide();
            break;
        case Drissa_Wumbel:
            cifButton->setEnabled(false);
            colorControlButton->setEnabled(false);
            audioDownStreamCheckBox->hide();
            break;
        case Torvic_Plus_EVK:
        case Torvic_EVK:
            resolutionComboBox->show();
            resolutionComboBox->addItem(tr("CIF"));
            resolutionComboBox->addItem(tr("640x240 Planar"));
            d1Button->hide();
            cifButton->hide();
            // Added last, so the entries before it have the same positions on both Torvic boards.
            if (boardType == Torvic_Plus_EVK) resolutionComboBox->addItem(tr("Interleaved"));
            audioChannelComboBox->show();
            break;
        case Qeulbarplus_EVK:
            resolutionComboBox->addItem(tr("Interleaved"));
            resolutionComboBox->addItem(tr("16 CIF"));
            resolutionComboBox->addItem(tr("4 D1"));
            audioControlButton->show();
            interleavedButton->show();
            sixteenCifButton->show();
            fourD1Button->show();
            audioDownStreamCheckBox->hide();
            initQuelbarplus();
            break;
        default:
            break;
    }
}

void xNomvex::initQuelbarplus() {
    // The node's name must be in place before anything below opens it. snprintf cuts it to the
    // buffer and ends it with a zero.
    std::snprintf(videoIoctlName, sizeof videoIoctlName, "%s", QUELBAR_IOCTL_NODE);
    createQuelbarDialogs();
    quelbarAutoDetectAct->setEnabled(true);
    // Clearing the flag after the request keeps the same test at the end of readDeviceConfig from
    // initialising the board a second time.
    if (needInitQuelbarEVK) {
        initQuelbarEVK();
        needInitQuelbarEVK = false;
    }
    cameraSetupButton->setText(tr("Parameter"));
    connect(audioControlButton, &QPushButton::clicked, this, &xNomvex::setAudioPara);
    connectQuelbarDialogs();
    readDeviceConfig();
}

void xNomvex::readDeviceConfig() {
    // Both names refer to the shared records, so what is read here is what the mode slots and
    // writeDeviceConfiguration later send.
    quelbar_all_config_arg& config = _globe_quelbar_all_config_manager;
    quelbar_frame_interleave_config_arg& frame = _globe_quelbar_frame_config_manager;
    {
        // The node lives in a block of its own and is gone before the end of the method, where
        // initQuelbarEVK opens another.
        devicelayer::Node node(videoIoctlName);
        if (!node.isOpen()) {
            printLine(kCannotOpenQuelbar);
            return;
        }
        // Cleared first, so that after a failed request the record holds no values from an earlier
        // read.
        std::memset(&config, 0, sizeof config);
        // Only a refused request sets configReadFailed. A record of the wrong size prints the same
        // line but leaves the flag false, and in both cases the method goes on.
        configReadFailed = node.request(QUELBAR_IOC_GET_ALL_CONFIG, &config) < 0;
        if (configReadFailed || config.cbSize != QUELBAR_ALL_CONFIG_SIZE)
            printLine("Read device configuration failed\n");
        // These channel lists are what setIs16CifValue and setIs4D1Value send when such a mode is
        // entered.
        node.request(QUELBAR_IOC_GET_FRAME_CHANNELS, frame.channel_select);
        node.request(QUELBAR_IOC_GET_PREVIEW_CHANNELS, frame.preview_channel);
        // The frame record has its own copy of the standard; getDeviceConfiguration renews it in
        // the same way.
        frame.quelbar_video_standard = config.quelbar_video_standard;
    }

    switch (config.current_video_mode_select) {
        case 0:
            d1Button->setChecked(true);
            break;
        case 1:
            cifButton->setChecked(true);
            break;
        case 2:
            interleavedButton->setChecked(true);
            // Values up to 3 disable start and stop: 3 disables them, 4 leaves them as they are.
            // storeQuelbarVideoMode uses the same limit, written as > 3.
            if (config._quelbar_interleaved_arg.interleaved_mode[0][0] <= 3) {
                startButton->setEnabled(false);
                stopButton->setEnabled(false);
            }
            break;
        default:
            break;  // frame interleave modes have no radio of their own here
    }
    // Copied for modes 3 and 4 as well, which check no radio above.
    current_video_mode_select = config.current_video_mode_select;

    if (config.quelbar_video_standard == VIDEO_STANDARDS_NTSC) {
        ntscButton->setChecked(true);
        isNTSC = true;
    } else if (config.quelbar_video_standard == VIDEO_STANDARDS_PAL) {
        palButton->setChecked(true);
        isNTSC = false;
    }

    if (needInitQuelbarEVK) {
        initQuelbarEVK();
        needInitQuelbarEVK = false;
    }
}

// Refreshes the shared record and returns 0, or shows a message and returns -1. Unlike
// readDeviceConfig it neither clears the record first nor checks its size.
int xNomvex::getDeviceConfiguration() {
    devicelayer::Node node(videoIoctlName);
    if (!node.isOpen()) {
        showMessage("Can't open video device");
        return -1;
    }
    if (node.request(QUELBAR_IOC_GET_ALL_CONFIG, &_globe_quelbar_all_config_manager) < 0) {
        showMessage("Read device configuration failed");
        return -1;
    }
    // Reached only after a successful read, so a failure leaves the frame record's standard alone.
    _globe_quelbar_frame_config_manager.quelbar_video_standard =
        _globe_quelbar_all_config_manager.quelbar_video_standard;
    return 0;
}

// Sends the whole record and not a single field. A caller that changes one setting therefore reads
// the record first, as storeQuelbarVideoMode does, or it would also write back old values.
void xNomvex::writeDeviceConfiguration() {
    devicelayer::Node node(videoIoctlName);
    if (!node.isOpen()) {
        showMessage("Can't open video device");
        return;
    }
    if (node.request(QUELBAR_IOC_SET_ALL_CONFIG, &_globe_quelbar_all_config_manager) < 0)
        showMessage("Write device configuration failed");
}

// Leaves needInitQuelbarEVK alone; the callers test it before the call and clear it afterwards.
void xNomvex::initQuelbarEVK() {
    devicelayer::Node node(videoIoctlName);
    if (node.isOpen()) node.requestValue(QUELBAR_IOC_INIT_EVK, 0);
}

void xNomvex::initQuelbarEVKAudio() {
    devicelayer::Node node(videoIoctlName);
    if (!node.isOpen()) {
        showMessage("Can't open video device");
        return;
    }
    if (node.requestValue(QUELBAR_IOC_INIT_AUDIO, 0) < 0) showMessage("Initialize audio failed");
}

void xNomvex::setVideoStandard() {
    isNTSC = ntscButton->isChecked();
    // Entry 2 is the planar size on the two Torvic boards only, so elsewhere its text must not be
    // touched. The height follows the lines of one field: 240 for NTSC, 288 for PAL.
    if (boardType == Torvic_Plus_EVK || boardType == Torvic_EVK)
        resolutionComboBox->setItemText(2, isNTSC ? tr("640x240 Planar") : tr("640x288 Planar"));
}

// D1, tiled CIF and interleaved share this: re-initialise the board when a
// frame interleave mode came before, then store the mode when it changed.
void xNomvex::storeQuelbarVideoMode(int mode) {
    // The flag is set by the 16-CIF and 4-D1 slots, so going from D1 to CIF skips this, while
    // going from 16-CIF to CIF initialises the board first.
    if (needInitQuelbarEVK) {
        initQuelbarEVK();
        needInitQuelbarEVK = false;
    }
    if (mode == 2) {
        const bool frameInterleaved =
            _globe_quelbar_all_config_manager._quelbar_interleaved_arg.interleaved_mode[0][0] > 3;
        startButton->setEnabled(frameInterleaved);
        stopButton->setEnabled(frameInterleaved);
    }
    // A failed read returns -1 and stops the condition there, so nothing is written. With mode 2
    // asked for and 0 stored, the field becomes 2 and the record is sent; with 2 stored, no write
    // follows.
    if (getDeviceConfiguration() == 0 &&
        _globe_quelbar_all_config_manager.current_video_mode_select != mode) {
        _globe_quelbar_all_config_manager.current_video_mode_select = mode;
        writeDeviceConfiguration();
    }
}

void xNomvex::setIsD1Value() {
    // toggled also fires when the radio goes off; returning here leaves the mode to the radio that
    // went on.
    if (!d1Button->isChecked()) return;
    startButton->setEnabled(true);
    stopButton->setEnabled(true);
    current_video_mode_select = 0;
    if (boardType == Qeulbarplus_EVK) storeQuelbarVideoMode(0);
}

void xNomvex::setIsCifValue() {
    if (!cifButton->isChecked()) return;
    startButton->setEnabled(true);
    stopButton->setEnabled(true);
    current_video_mode_select = 1;
    if (boardType == Qeulbarplus_EVK) storeQuelbarVideoMode(1);
}

void xNomvex::setIs16CifValue() {
    if (!sixteenCifButton->isChecked()) return;
    current_video_mode_select = 3;
    // The mode number above is kept on the other boards too; the requests below are for the
    // Quelbar+ node.
    if (boardType != Qeulbarplus_EVK) return;
    devicelayer::Node node(videoIoctlName);
    if (!node.isOpen()) {
        printLine(kCannotOpenQuelbar);
        return;
    }
    // Set once the node is open, so the next change to D1, CIF or interleaved initialises the
    // board again. When the node does not open, the board was not switched and the flag stays as
    // it was.
    needInitQuelbarEVK = true;
    // The mode is requested before its channels and the preview channels are sent.
    node.requestValue(QUELBAR_IOC_SET_16CIF_MODE, 0);
    node.request(QUELBAR_IOC_SET_16CIF_CHANNELS,
                 _globe_quelbar_frame_config_manager.channel_select);
    node.request(QUELBAR_IOC_SET_PREVIEW_CHANNELS,
                 _globe_quelbar_frame_config_manager.preview_channel);
}

void xNomvex::setIs4D1Value() {
    if (!fourD1Button->isChecked()) return;
    current_video_mode_select = 4;
    if (boardType != Qeulbarplus_EVK) return;
    devicelayer::Node node(videoIoctlName);
    if (!node.isOpen()) {
        printLine(kCannotOpenQuelbar);
        return;
    }
    // As for 16-CIF, marks the board for initialisation when a full-frame mode follows.
    needInitQuelbarEVK = true;
    node.requestValue(QUELBAR_IOC_SET_4D1_MODE, 0);
    node.request(QUELBAR_IOC_SET_4D1_CHANNELS, _globe_quelbar_frame_config_manager.channel_select);
}

// The vq3350 node of the card chosen in the camera dialog; -1 when it does not open.
int xNomvex::openTorvicNode() {
    // Before the camera dialog exists, card 0 is used. An opened descriptor passes to the caller,
    // who must close it with devicelayer::closeNode; on a negative result the message has been
    // shown and the caller just returns.
    const int fd = open_io_dev(0, c ? c->getSelectedCard() : 0);
    if (fd < 0) showMessage("Can't open video device vq3350-ioctl0");
    return fd;
}

void xNomvex::setIsInterValue() {
    // Cleared first and set again only in the Torvic Plus branch, so every other way through
    // leaves 8-D1 frame interleave off.
    is8D1_FrameInterleaved = false;
    // Index 3 is the Interleaved entry of the Torvic Plus list; the radio is the other way to
    // choose it.
    if (interleavedButton->isChecked() || resolutionIndex == 3) {
        if (boardType == Torvic_Plus_EVK) {
            is8D1_FrameInterleaved = true;
            current_video_mode_select = 0;
            const int fd = openTorvicNode();
            if (fd < 0) return;
            if (devicelayer::requestValue(fd, VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED, 0) < 0)
                showMessage("Set 8D1 Frame Interleaved failed");
            devicelayer::closeNode(fd);
        } else {
            current_video_mode_select = 2;
            if (boardType == Qeulbarplus_EVK) storeQuelbarVideoMode(2);
        }
    } else if (boardType == Torvic_Plus_EVK) {
        torvic_ioctl_cmd cmd;
        // The line standard follows the NTSC/PAL choice as last stored by setVideoStandard.
        cmd.arg1 = isNTSC ? VQ3350_LINES_NTSC : VQ3350_LINES_PAL;
        cmd.arg2 = 0;
        cmd.ret = 0;
        const int fd = openTorvicNode();
        if (fd < 0) return;
        if (devicelayer::request(fd, VQ3350_IOC_SET_VIDEO_STANDARD, &cmd) < 0)
            showMessage("Set VideoStandard failed");
        devicelayer::closeNode(fd);
    }
}

void xNomvex::resolutionChanged(int index) {
    if (index == -1) return;
    // Stored before the test below because setIsInterValue reads it, while resolutionIndexPrev
    // still holds the old entry. Going from 3 to 1 on a Torvic Plus board, the test succeeds,
    // setIsInterValue sees 1 and, with the radio off, sends the line standard; then case 1 runs.
    resolutionIndex = index;
    if (resolutionIndexPrev == 3 && index != 3) setIsInterValue();
    resolutionIndexPrev = index;
    switch (index) {
        case 0:
            setIsD1Value();
            break;
        case 1:
            setIsCifValue();
            break;
        case 2:
            // Entry 2 has no mode slot of its own, so the buttons are enabled directly and the
            // mode number stays unchanged.
            startButton->setEnabled(true);
            stopButton->setEnabled(true);
            break;
        case 3:
            setIsInterValue();
            break;
        case 4:
            setIs16CifValue();
            break;
        case 5:
            setIs4D1Value();
            break;
        default:
            // An index beyond the known entries is handled like D1.
            setIsD1Value();
            break;
    }
}
