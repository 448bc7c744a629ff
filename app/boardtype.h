// Board families the program knows and the Wumbel pass-through modes.
#pragma once

enum BoardType {
    Drissa_EVK = 0,
    Drissa_Wumbel = 1,
    Torvic_Plus_EVK = 2,
    Torvic_EVK = 3,
    Qeulbarplus_EVK = 4,
    UNKNOWN_BOARD_TYPE = 5
};

enum PassThruModes {
    Disabled = 0,
    D1PassThruMode = 1,
    CifPassThruMode = 2,
    UNKNOWN_PASS_THRU_MODE = 3
};

static_assert(sizeof(BoardType) == 4 && sizeof(PassThruModes) == 4,
              "driver enumerations are 32-bit");
