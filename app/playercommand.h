// The external player's command line for one live picture: the capture
// format for the board and mode, the capture node, the sound options and the
// argument list. Pure functions of the window's state, no widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "resolutionchoice.h"

// The player every live picture runs in.
inline constexpr const char* kPlayerProgram = "/usr/bin/mplayer";

// Option fragments the capture option string is built from.
extern const char* const audioVideoPlaybackString[21];

// What the window knows when it starts pictures: its own state and the
// selection read from the camera dialog.
struct PreviewSettings {
    int boardType = 0;  // BoardType
    bool isNTSC = true;
    bool isXvSelected = false;
    bool is8D1_FrameInterleaved = false;
    bool isAudioChecked = false;
    ResolutionChoice resolution = ResolutionChoice::D1;  // the resolution list's entry
    int current_video_mode_select = 0;                   // the window's output mode, 0-4
    quint32 interleavedMode = 0;                         // interleaved_mode[0][0] of the record
    quint32 interleavedVideoSize = 0;                    // interleaved_video_size of the record
    int alsaCardNumber = -1;
    int audioChannelIndex = 0;
    // From the camera dialog.
    int cameraList = 0;
    int numCameraSel = 0;
    int selectedCard = 0;  // 0 = card 1
    int passThruMode = 0;  // PassThruModes
    int d1PassThruCam = 0;
};

// Index into audioVideoPlaybackString of the fragment that sets standard,
// size and pixel format of the capture.
int formatFragmentIndex(const PreviewSettings& s);

// Number N of the /dev/videoN node that camera slot `slot` of the selected
// card is captured from.
int captureNodeNumber(int boardType, int selectedCard, int slot);

// The string after "-tv". `withSound` appends the ALSA capture of the
// selected card's sound device.
QString captureOptions(const PreviewSettings& s, int slot, bool withSound);

// Arguments of the player for camera slot `slot` taken from `input`,
// drawing into the X11 window `windowId`.
QStringList playerArguments(const PreviewSettings& s, int slot, int input, bool withSound,
                            quint64 windowId);
