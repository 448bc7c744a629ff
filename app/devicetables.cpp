/*
 * Constant tables of device nodes, colour controls, sound-card names and player inputs, with one
 * range-checked lookup that turns a board, card and camera into the node path for colour controls.
 */
#include "devicetables.h"

#include <linux/videodev2.h>

const char* const Drissa_device_str[2][8] = {
    {"/dev/video0", "/dev/video1", "/dev/video2", "/dev/video3", "/dev/video4", "/dev/video5",
     "/dev/video6", "/dev/video7"},
    {"/dev/video16", "/dev/video17", "/dev/video18", "/dev/video19", "/dev/video20", "/dev/video21",
     "/dev/video22", "/dev/video23"},
};

const char* const Torvic_device_str[2][8] = {
    {"/dev/video0", "/dev/video1", "/dev/video2", "/dev/video3", "/dev/video4", "/dev/video5",
     "/dev/video6", "/dev/video7"},
    {"/dev/video10", "/dev/video11", "/dev/video12", "/dev/video13", "/dev/video14", "/dev/video15",
     "/dev/video16", "/dev/video17"},
};

const uint32_t ctrl_id_table[4] = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION,
                                   V4L2_CID_HUE};
const int defaultColorControlValues[4] = {6200, 5000, 5000, 5000};

const char* const deviceNames[4] = {"vq3310", "vq3310", "vq3350", "vq3350"};
const char* const inputLookup[2] = {"tv:///0", "tv:///1"};

const char messageStr[] = "Error: cannot open device file!\n";

const char* colorControlNode(int boardType, int card, int camera) {
    // Both node tables are 2 by 8, so card and camera are checked before either is indexed. A
    // board type below 2, negative ones included, reads the Drissa table. Board 2, card 1, camera
    // 3 gives /dev/video13.
    if (card < 0 || card > 1 || camera < 0 || camera > 7) return nullptr;
    return boardType < 2 ? Drissa_device_str[card][camera] : Torvic_device_str[card][camera];
}
