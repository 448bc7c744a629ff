/*
 * Computes a complete preview plan from the window's settings without touching a widget.
 * planPreview walks the two-bit camera list from the lowest slot up and gives every shown slot a
 * picture with its input, title, dock cell and size. The dock counter it advances then tells
 * logoGeometry which cell is still free. The selected-camera count, not the number of pictures
 * found, chooses the grid, so list and count should agree. On a board in 8-D1 frame interleave,
 * narrowCameraListInterleaved has to run before planning.
 */
#include "previewlayout.h"

#include "boardtype.h"

const int byFourOffset[4][2] = {{0, 0}, {362, 0}, {0, 303}, {362, 303}};
const int byNineOffset[9][2] = {{0, 0},     {250, 0}, {500, 0},   {0, 202},  {250, 202},
                                {500, 202}, {0, 404}, {250, 404}, {500, 404}};

namespace {

enum class Grid { Single, Four, Nine };

// A count of zero or less also gets the single layout; five and more share the 3 by 3 grid.
Grid gridFor(int numCameraSel) {
    if (numCameraSel <= 1) return Grid::Single;
    return numCameraSel <= 4 ? Grid::Four : Grid::Nine;
}

}  // namespace

int cameraSlotValue(int cameraList, int slot) {
    // The unsigned cast keeps a negative list from shifting in sign bits. In list 0x21 slot 0 has
    // value 1, slot 1 has 0 and slot 2 has 2.
    return static_cast<int>((static_cast<unsigned>(cameraList) >> (2 * slot)) & 3u);
}

int cameraSlotsToWalk(int cameraList) {
    // Bits above the eighth slot have no picture slot behind them.
    int slotCount = 0;
    // List 0x21 gives 3, as nothing is left after shifting by six bits.
    while (slotCount < kCameraSlots && (static_cast<unsigned>(cameraList) >> (2 * slotCount)) != 0)
        ++slotCount;
    return slotCount;
}

int pictureInput(int boardType, int slotValue) {
    if (boardType == Torvic_Plus_EVK || boardType == Torvic_EVK) return 0;
    return slotValue != 1 ? 1 : 0;
}

bool narrowCameraListInterleaved(int boardType, bool is8D1_FrameInterleaved, int& cameraList,
                                 int& numCameraSel) {
    if (!is8D1_FrameInterleaved || boardType != Torvic_Plus_EVK) return false;
    // Slot 0 already carries four cameras, so slots 1 to 3 are dropped; the next line does the
    // same for slot 4 and slots 5 to 7. A full list 0x5555 becomes 0x5501, then 0x101, and the
    // recount gives 2.
    if (cameraList & 0x1) cameraList &= 0x5501;
    if (cameraList & 0x100) cameraList &= 0x155;
    // An empty list leaves the caller's count as it was, yet the function still returns true
    // because the board is in this mode.
    if (cameraList != 0) {
        int count = 0;
        for (int slot = 0; slot < kCameraSlots; ++slot)
            count += cameraSlotValue(cameraList, slot) == 1;
        numCameraSel = count;
    }
    return true;
}

QRect dockGeometry(int numCameraSel, int dockIndex, bool isNTSC) {
    Grid grid = gridFor(numCameraSel);
    // A list holding more pictures than its count claims still gets a cell.
    if (grid == Grid::Four && dockIndex >= 4) grid = Grid::Nine;
    switch (grid) {
        case Grid::Single:
            return isNTSC ? QRect(150, 50, 730, 490) : QRect(150, 10, 730, 586);
        case Grid::Four:
            // Dock 3 lands at x 160 + 362 = 522 and y 10 + 303 = 313.
            return QRect(160 + byFourOffset[dockIndex][0], 10 + byFourOffset[dockIndex][1], 362,
                         303);
        case Grid::Nine:
            break;
    }
    return QRect(145 + byNineOffset[dockIndex][0], 10 + byNineOffset[dockIndex][1], 250, 202);
}

QSize pictureSize(int numCameraSel, bool isNTSC) {
    switch (gridFor(numCameraSel)) {
        case Grid::Single:
            return isNTSC ? QSize(720, 480) : QSize(720, 576);
        case Grid::Four:
            return isNTSC ? QSize(320, 240) : QSize(352, 288);
        case Grid::Nine:
            break;
    }
    return isNTSC ? QSize(240, 160) : QSize(240, 192);
}

std::optional<QRect> logoGeometry(int numCameraSel, int picturesPlaced, bool isNTSC) {
    const QSize picture = pictureSize(numCameraSel, isNTSC);
    // Cells are filled in order, so the number of docks handed out is also the index of the first
    // free cell. The comparisons with 4 and 9 keep it inside the offset tables.
    const int n = picturesPlaced;
    if ((numCameraSel == 2 || numCameraSel == 3) && n < 4) {
        // The logo starts 25 pixels below the top of its cell. The PAL height is cut so that it
        // ends at the cell's bottom edge: 35 + 288 - 10 equals 10 + 303. The 3 by 3 grid needs 15
        // for the same result.
        const int height = picture.height() - (isNTSC ? 0 : 10);
        return QRect(160 + byFourOffset[n][0], 35 + byFourOffset[n][1], picture.width(), height);
    }
    if (numCameraSel >= 5 && n < 9) {
        const int height = picture.height() - (isNTSC ? 0 : 15);
        return QRect(145 + byNineOffset[n][0], 35 + byNineOffset[n][1], picture.width(), height);
    }
    return std::nullopt;
}

QString dockTitle(const PreviewSettings& s, int slot, int dockIndex) {
    if (s.boardType != Drissa_Wumbel) return QStringLiteral("cam ") + QString::number(slot + 1);
    switch (s.passThruMode) {
        case 1:
            return QStringLiteral("Pass-Thru mode:cam ") + QString::number(s.d1PassThruCam + 1);
        case 2:
            return QStringLiteral("8CIF Pass-Thru mode ") + QString::number(s.d1PassThruCam + 1);
        default:
            return QStringLiteral("Live preview mode:codec ") + QString::number(dockIndex);
    }
}

QString previewWindowTitle(int selectedCard) {
    return selectedCard == 1 ? QStringLiteral("Nomvex Linux - card 2")
                             : QStringLiteral("Nomvex Linux - card 1");
}

PreviewPlan planPreview(const PreviewSettings& s) {
    PreviewPlan plan;
    plan.windowTitle = previewWindowTitle(s.selectedCard);
    // With fewer than two selected cameras the counter stays at 0, so every picture found goes to
    // dock 0.
    const bool advance = s.numCameraSel >= 2;
    int n = 0;
    const int slotCount = cameraSlotsToWalk(s.cameraList);
    for (int slot = 0; slot < slotCount; ++slot) {
        const int value = cameraSlotValue(s.cameraList, slot);
        if (value == 0) continue;
        PreviewPicture picture;
        picture.slot = slot;
        picture.dockIndex = n;
        picture.input = pictureInput(s.boardType, value);
        // Only the first picture gets sound. The test relies on the picture not yet being in the
        // list, so it must stay ahead of the append.
        picture.withSound = s.isAudioChecked && plan.pictures.isEmpty();
        picture.dockTitle = dockTitle(s, slot, n);
        picture.dockGeometry = dockGeometry(s.numCameraSel, n, s.isNTSC);
        picture.pictureSize = pictureSize(s.numCameraSel, s.isNTSC);
        plan.pictures.append(picture);
        if (advance) ++n;
    }
    plan.logo = logoGeometry(s.numCameraSel, n, s.isNTSC);
    // Quelbar+ formats have indexes from 7 up, so this board always gets the taller rectangle, 10
    // pixels more than the single-picture dock.
    if (s.boardType == Qeulbarplus_EVK && formatFragmentIndex(s) > 3)
        plan.firstDockGeometry = s.isNTSC ? QRect(150, 50, 730, 500) : QRect(150, 10, 730, 596);
    return plan;
}
