// What sets the board families apart in the main window, the camera and
// colour dialogs and the sound-card lookup: one row per BoardType.
#pragma once

#include <span>

#include "boardtype.h"
#include "resolutionchoice.h"

struct BoardFamily {
    BoardType type;
    // The resolution list, in order; it starts with D1 on every board.
    std::span<const ResolutionChoice> resolutions;
    bool resolutionListShown;   // otherwise the list stays hidden
    bool fullFrameRadiosShown;  // "D1" and "CIF"; the list takes their place where hidden
    bool cifRadioEnabled;
    bool colourControl;         // the "Color Control" button is enabled
    bool audioDownstreamShown;  // the "Audio Downstream" check box
    bool picturesCarrySound;    // a checked "Audio Downstream" adds sound to the first picture
    bool audioChannelsShown;    // the ALSA channel list
    // Name of the board's card in ALSA's card list; null when the board has
    // no sound card of its own to look up.
    const char* soundCardName;
    // Torvic Plus: "Interleaved" puts the board into 8-D1 frame interleave,
    // and every other choice runs it at the line standard of the radios
    // (both requests go to the vq3350 node).
    bool eightD1Interleave;
    // The Quelbar+ board: its configuration record, output-mode radios and
    // settings dialogs.
    bool quelbarConfig;
};

// The row of `type`; any value outside the families gives the row of the
// fallback shape, Torvic Plus.
const BoardFamily& boardFamily(BoardType type);
