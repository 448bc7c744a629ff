/*
 * Holds one constant row per board family and finds a row by comparing types from the top. The
 * rows point at the static resolution arrays and at entries of the shared name table. A family
 * added to BoardType without a row here gets the Torvic Plus row.
 */
#include "boardfamily.h"

#include "devicetables.h"

namespace {

using R = ResolutionChoice;

constexpr ResolutionChoice kDrissaList[] = {R::D1, R::Cif, R::HalfD1};
// One entry is enough, because the Wumbel row hides the list and shows the radios instead.
constexpr ResolutionChoice kWumbelList[] = {R::D1};
// Interleaved is backed by eightD1Interleave in this family's row; the Quelbar+ list has the entry
// too, but its row leaves that flag false.
constexpr ResolutionChoice kTorvicPlusList[] = {R::D1, R::Cif, R::Planar640, R::Interleaved};
constexpr ResolutionChoice kTorvicList[] = {R::D1, R::Cif, R::Planar640};
// Never shown: the Quelbar+ board is driven by its radios.
constexpr ResolutionChoice kQuelbarList[] = {R::D1, R::Interleaved, R::SixteenCif, R::FourD1};

// Designated initialisers must keep the member order of BoardFamily, and a member left out becomes
// false, null or empty without an error.
const BoardFamily kFamilies[] = {
    {.type = Drissa_EVK,
     .resolutions = kDrissaList,
     .resolutionListShown = true,
     .fullFrameRadiosShown = false,
     .cifRadioEnabled = true,
     .colourControl = true,
     .audioDownstreamShown = true,
     .picturesCarrySound = true,
     .audioChannelsShown = false,
     .soundCardName = deviceNames[Drissa_EVK],
     .eightD1Interleave = false,
     .quelbarConfig = false},
    // No colour control and no sound card of its own on the Wumbel card.
    {.type = Drissa_Wumbel,
     .resolutions = kWumbelList,
     .resolutionListShown = false,
     .fullFrameRadiosShown = true,
     .cifRadioEnabled = false,
     .colourControl = false,
     .audioDownstreamShown = false,
     .picturesCarrySound = false,
     .audioChannelsShown = false,
     .soundCardName = nullptr,
     .eightD1Interleave = false,
     .quelbarConfig = false},
    {.type = Torvic_Plus_EVK,
     .resolutions = kTorvicPlusList,
     .resolutionListShown = true,
     .fullFrameRadiosShown = false,
     .cifRadioEnabled = true,
     .colourControl = true,
     .audioDownstreamShown = true,
     .picturesCarrySound = true,
     .audioChannelsShown = true,
     .soundCardName = deviceNames[Torvic_Plus_EVK],
     .eightD1Interleave = true,
     .quelbarConfig = false},
    {.type = Torvic_EVK,
     .resolutions = kTorvicList,
     .resolutionListShown = true,
     .fullFrameRadiosShown = false,
     .cifRadioEnabled = true,
     .colourControl = true,
     .audioDownstreamShown = true,
     .picturesCarrySound = true,
     .audioChannelsShown = true,
     .soundCardName = deviceNames[Torvic_EVK],
     .eightD1Interleave = false,
     .quelbarConfig = false},
    {.type = Qeulbarplus_EVK,
     .resolutions = kQuelbarList,
     .resolutionListShown = false,
     .fullFrameRadiosShown = true,
     .cifRadioEnabled = true,
     .colourControl = true,
     .audioDownstreamShown = false,
     .picturesCarrySound = true,
     .audioChannelsShown = false,
     .soundCardName = nullptr,
     .eightD1Interleave = false,
     .quelbarConfig = true},
};

}  // namespace

const BoardFamily& boardFamily(BoardType type) {
    for (const BoardFamily& family : kFamilies)
        if (family.type == type) return family;
    // The recursion ends after one step because the table has a Torvic Plus row. Without that row,
    // a value such as UNKNOWN_BOARD_TYPE would recurse without end.
    return boardFamily(Torvic_Plus_EVK);
}
