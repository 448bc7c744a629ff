// The older board families (Drissa, Wumbel, Torvic Plus, Torvic) as the
// program drives them: which family card 1 is, and every request their
// nodes take: the Torvic Plus video standard and 8-D1 frame interleave, the
// Wumbel pass-through paths and the per-camera colour controls. Each request
// opens its node, sends and closes it again (through the device layer);
// windows and dialogs are given this object and decide which message, if
// any, a failure shows.
#pragma once

#include <array>

#include "boardfamily.h"
#include "boardtype.h"

// Brightness, contrast, saturation and hue, in the order of ctrl_id_table.
using ColourValues = std::array<int, 4>;

class BoardControl {
public:
    enum class Result {
        Ok,
        NodeMissing,    // the node did not open
        RequestFailed,  // the driver refused the request
    };

    explicit BoardControl(BoardType type) : type_(type) {}

    // Probes `card` family by family (Drissa, Wumbel, Torvic Plus, Torvic,
    // Quelbar+) and answers the first family that recognises it; `fallback`
    // when none does.
    static BoardType detect(int card, BoardType fallback);

    BoardType type() const { return type_; }
    const BoardFamily& family() const { return boardFamily(type_); }

    // vq3350 node of `card` (Torvic Plus): the line standard, 525 or 625.
    Result setVideoStandard(int card, bool isNTSC) const;
    // vq3350 node of `card`: the eight D1 cameras frame-interleaved in one stream.
    Result setFrameInterleave8D1(int card) const;

    // vq3310 node of `card` (Wumbel): with `d1`, camera `channel` (0-7) is
    // passed through at D1; otherwise four cameras at 8-CIF, the first four
    // when `channel` is 0 and the last four for any other value.
    Result setPassThru(int card, int channel, bool d1) const;

    // The colour node of camera 0-7 on `card` (the Drissa numbering on the
    // vq3310 boards, the Torvic numbering on every other board); every call
    // opens the node once for all four controls, whose results are not
    // looked at, so only a node that does not open is reported (and then
    // `values` stay as they were).
    Result readColour(int card, int camera, ColourValues& values) const;
    Result writeColour(int card, int camera, const ColourValues& values) const;
    // Writes the defaults; `handedBack` receives what the driver left in
    // each request.
    Result writeDefaultColour(int card, int camera, ColourValues& handedBack) const;

private:
    Result exchangeColour(int card, int camera, unsigned long request, ColourValues& values) const;

    BoardType type_;
};
