// Where the live pictures go: which camera slots are shown from which input,
// the dock each picture gets with its title and geometry, the picture size
// and the logo cell. Pure functions of the window's state, no widgets.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

#include "playercommand.h"

// Cell offsets (x, y) of the 2 x 2 and the 3 x 3 picture grids.
extern const int byFourOffset[4][2];
extern const int byNineOffset[9][2];

inline constexpr int kCameraSlots = 8;

// Two-bit value of camera slot `slot` in the camera bit list: 0 not shown,
// 1 from input 0, 2 from input 1.
int cameraSlotValue(int cameraList, int slot);

// Slots to walk, lowest first, up to the highest slot that has a bit set.
// Slots whose value is 0 are included; the walk skips them.
int cameraSlotsToWalk(int cameraList);

// The player input for a slot value; the Torvic boards have one input.
int pictureInput(int boardType, int slotValue);

// The pictures of 8-D1 frame interleave on a Torvic Plus board: slots 0
// and 4 carry four cameras each. Narrows the list and recounts it; returns
// false (and changes nothing) when the board is not in that mode.
bool narrowCameraListInterleaved(int boardType, bool is8D1_FrameInterleaved, int& cameraList,
                                 int& numCameraSel);

QRect dockGeometry(int numCameraSel, int dockIndex, bool isNTSC);
QSize pictureSize(int numCameraSel, bool isNTSC);

// The logo fills the first free grid cell; `picturesPlaced` is the number of
// docks handed out. None for zero, one or four cameras.
std::optional<QRect> logoGeometry(int numCameraSel, int picturesPlaced, bool isNTSC);

QString dockTitle(const PreviewSettings& s, int slot, int dockIndex);
QString previewWindowTitle(int selectedCard);

struct PreviewPicture {
    int slot = 0;       // player mplayerList[slot], window frameList[slot]
    int dockIndex = 0;  // dock[dockIndex]
    int input = 0;
    bool withSound = false;
    QString dockTitle;
    QRect dockGeometry;
    QSize pictureSize;
};

struct PreviewPlan {
    QList<PreviewPicture> pictures;  // in start order
    std::optional<QRect> logo;
    std::optional<QRect> firstDockGeometry;  // dock[0] grown for the wide Quelbar+ formats
    QString windowTitle;
};

// Everything one START shows, from the (already narrowed) camera list.
PreviewPlan planPreview(const PreviewSettings& s);
