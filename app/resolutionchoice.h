// What an entry of the main window's resolution list means. The list holds
// different entries on each board family, so an entry's position says
// nothing by itself: every entry carries its meaning as item data.
#pragma once

enum class ResolutionChoice {
    D1,           // full-size pictures
    Cif,          // CIF pictures
    HalfD1,       // Drissa: 720 pixels wide, half the lines
    Planar640,    // Torvic boards: 640 pixels wide, half the lines, planar 4:2:2
    Interleaved,  // Torvic Plus: 8-D1 frame interleave; Quelbar+: the interleaved output
    SixteenCif,   // Quelbar+: 16-CIF frame interleave
    FourD1,       // Quelbar+: 4-D1 frame interleave
};

// The entry's text (untranslated). Only the planar entry names its line
// count, which follows the video standard.
constexpr const char* resolutionLabel(ResolutionChoice choice, bool isNTSC = true) {
    switch (choice) {
        case ResolutionChoice::D1:
            return "D1";
        case ResolutionChoice::Cif:
            return "CIF";
        case ResolutionChoice::HalfD1:
            return "Half-D1";
        case ResolutionChoice::Planar640:
            return isNTSC ? "640x240 Planar" : "640x288 Planar";
        case ResolutionChoice::Interleaved:
            return "Interleaved";
        case ResolutionChoice::SixteenCif:
            return "16 CIF";
        case ResolutionChoice::FourD1:
            return "4 D1";
    }
    return "";
}

// Pictures with half the lines: the player stretches them to the window
// instead of keeping their aspect.
constexpr bool halfHeightPicture(ResolutionChoice choice) {
    return choice == ResolutionChoice::HalfD1 || choice == ResolutionChoice::Planar640;
}
