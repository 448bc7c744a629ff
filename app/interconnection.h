// The inter-connection of the Quelbar+ board's two capture chips as the D1
// and tiled-CIF dialogs show it. Isolated, the Quelbar+ chip reaches only its
// own eight cameras; cascaded, it sees all sixteen.
#pragma once

class QComboBox;
class QRadioButton;

namespace interconnection {

inline constexpr int kIsolateCameras = 8;
inline constexpr int kCascadeCameras = 16;

// Only the record's cascade value counts as cascade; anything else isolates.
bool isCascade(int mode);

// Cameras a source list offers in `mode`.
int cameraCount(int mode);

// The channel a source list of `mode` can show: in isolate mode a camera of
// the other chip becomes the last own camera; cascade keeps any value.
int reachableChannel(int mode, int channel);

// Checks the radio of `mode`: the cascade radio is set first, then the
// isolate one, whose toggle the dialogs follow.
void showMode(int mode, QRadioButton* isolate, QRadioButton* cascade);

// The mode the radios select.
int selectedMode(const QRadioButton* isolate);

// Refills a source list for `mode` and shows `channel`, which is first made
// reachable (and stored so). Clearing the list moves its current item, so
// the value is kept aside across the refill.
void refillSourceList(QComboBox* list, int mode, int& channel);

}  // namespace interconnection
