// Constant device-name and control tables of the capture boards.
#pragma once

#include <cstdint>

// Per-camera V4L2 nodes used for the colour controls, [card][camera].
extern const char* const Drissa_device_str[2][8];
extern const char* const Torvic_device_str[2][8];

// The four colour controls, always driven in this order, and their defaults.
extern const uint32_t ctrl_id_table[4];
extern const int defaultColorControlValues[4];

// Sound-card name searched in the ALSA card list, indexed by BoardType 0-3.
extern const char* const deviceNames[4];
// The player's input URL for input 0 and input 1.
extern const char* const inputLookup[2];

extern const char messageStr[];

// Colour-control node of a camera: the Drissa table for boards 0 and 1, the
// Torvic table for every other board. Card and camera out of range give null.
const char* colorControlNode(int boardType, int card, int camera);
