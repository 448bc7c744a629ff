/*
 * Translates the inter-connection mode into what a dialog shows: the radio pair, the number of
 * cameras on offer and the channel that can be selected. The camera count, the channel limit and
 * the radios all ask isCascade, so an unknown mode counts as isolate in each of them.
 */
#include "interconnection.h"

#include <QComboBox>
#include <QRadioButton>

#include "quelbar-ioctl-config.h"
#include "uishared.h"

namespace interconnection {

bool isCascade(int mode) {
    return mode == EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
}

int cameraCount(int mode) {
    return isCascade(mode) ? kCascadeCameras : kIsolateCameras;
}

int reachableChannel(int mode, int channel) {
    // Only the upper end is limited: in isolate mode channel 12 becomes 7, while -1 passes through
    // and leaves the list without a selection.
    if (!isCascade(mode) && channel > kIsolateCameras - 1) return kIsolateCameras - 1;
    return channel;
}

void showMode(int mode, QRadioButton* isolate, QRadioButton* cascade) {
    const bool cascaded = isCascade(mode);
    cascade->setChecked(cascaded);
    isolate->setChecked(!cascaded);
}

int selectedMode(const QRadioButton* isolate) {
    return isolate->isChecked() ? EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE
                                : EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
}

void refillSourceList(QComboBox* list, int mode, int& channel) {
    const int kept = channel;
    list->clear();
    uishared::addCameraItems(list, cameraCount(mode));
    channel = reachableChannel(mode, kept);
    list->setCurrentIndex(channel);
}

}  // namespace interconnection
