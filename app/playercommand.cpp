/*
 * Builds the player's argument list by joining fixed option fragments with numbers taken from the
 * preview settings. playerArguments asks captureOptions for the string after "-tv"; that in turn
 * takes the node from captureNodeNumber and the picture format from formatFragmentIndex. The
 * functions keep no state, so equal settings give equal arguments. The fragments are chosen by
 * their position in the table, which ties its order to the code below.
 */
#include "playercommand.h"

#include "boardtype.h"
#include "devicetables.h"
#include "vq3330-types.h"

// Entries 0, 5 and 6 are the device and sound parts. The rest are format pairs, the NTSC one at an
// odd index and its PAL twin right after it. The functions below use these indexes as plain
// numbers, so an entry added in the middle would shift their choices. Each format ends in a colon,
// which lets the sound options follow directly.
const char* const audioVideoPlaybackString[21] = {
    "driver=v4l2:device=/dev/video",
    ":input=1:norm=NTSC-M:width=720:height=480:outfmt=yuy2:",
    ":input=1:norm=PAL-BG:width=720:height=576:outfmt=yuy2:",
    ":input=1:norm=NTSC-M:width=320:height=240:outfmt=yuy2:",
    ":input=1:norm=PAL-BG:width=352:height=288:outfmt=yuy2:",
    "buffersize=96:alsa=1:adevice=hw.",
    ":audiorate=48000:immediatemode=0:amode=1",
    ":norm=NTSC:width=720:height=480:outfmt=yuy2:",
    ":norm=PAL:width=720:height=576:outfmt=yuy2:",
    ":norm=NTSC:width=704:height=480:outfmt=yuy2:",
    ":norm=PAL:width=704:height=576:outfmt=yuy2:",
    ":norm=NTSC:width=1440:height=960:outfmt=yuy2:",
    ":norm=PAL:width=1440:height=1152:outfmt=yuy2:",
    ":norm=NTSC:width=1056:height=720:outfmt=yuy2:",
    ":norm=PAL:width=1056:height=864:outfmt=yuy2:",
    ":norm=NTSC:width=1408:height=960:outfmt=yuy2:",
    ":norm=PAL:width=1408:height=1152:outfmt=yuy2:",
    ":input=1:norm=NTSC-M:width=720:height=240:outfmt=yuy2:",
    ":input=1:norm=PAL-BG:width=720:height=288:outfmt=yuy2:",
    ":input=1:norm=NTSC-M:width=640:height=240:outfmt=422p:",
    ":input=1:norm=PAL-BG:width=640:height=288:outfmt=422p:",
};

namespace {

enum Fragment {
    kDevicePrefix = 0,
    kSoundPrefix = 5,
    kSoundSuffix = 6,
};

// NTSC fragment of a pair whose PAL twin follows it.
int pick(const PreviewSettings& s, int ntscFragment) {
    // Fragment 9 stays 9 for NTSC (704 x 480) and becomes 10 for PAL (704 x 576).
    return s.isNTSC ? ntscFragment : ntscFragment + 1;
}

// Only output mode 2 looks at the interleave settings; modes 3 and 4 have one fixed frame size
// each, and other modes use the plain 720-wide picture.
int quelbarFragment(const PreviewSettings& s) {
    switch (s.current_video_mode_select) {
        case 2:
            switch (s.interleavedMode) {
                case EVK_PROPERTIES_INTERLEAVED_MODE_2_FRAME:
                case EVK_PROPERTIES_INTERLEAVED_MODE_4_FRAME:
                    // A nonzero video size takes the 704-wide picture, zero the 1440-wide one.
                    return pick(s, s.interleavedVideoSize != 0 ? 9 : 11);
                case EVK_PROPERTIES_INTERLEAVED_MODE_8_FRAME:
                case EVK_PROPERTIES_INTERLEAVED_MODE_9_FRAME:
                    // 1056 x 720 has room for 3 by 3 cells of 352 x 240, so eight and nine frames
                    // share one format.
                    return pick(s, 13);
                case EVK_PROPERTIES_INTERLEAVED_MODE_16_FRAME:
                    return pick(s, 15);
                default:
                    return pick(s, 7);
            }
        case 3:
            return pick(s, 15);  // 16 CIF frames in one 1408-wide picture
        case 4:
            return pick(s, 11);  // 4 D1 frames in one 1440-wide picture
        default:
            return pick(s, 7);
    }
}

}  // namespace

int formatFragmentIndex(const PreviewSettings& s) {
    // The Quelbar+ board is settled first because its format does not depend on the resolution
    // choice.
    if (s.boardType == Qeulbarplus_EVK) return quelbarFragment(s);
    switch (s.resolution) {
        case ResolutionChoice::HalfD1:
            return pick(s, 17);
        case ResolutionChoice::Planar640:
            return pick(s, 19);
        case ResolutionChoice::Cif:
            return pick(s, 3);
        default:
            // For the remaining choices the output mode decides: 0 captures full size, any other
            // mode the small 320 x 240 or 352 x 288 picture.
            return pick(s, s.current_video_mode_select == 0 ? 1 : 3);
    }
}

int captureNodeNumber(int boardType, int selectedCard, int slot) {
    // Nodes are numbered through card by card, and the step per card depends on the board. Slot 3
    // of the second card is node 19 on Drissa_EVK, 11 on Drissa_Wumbel and 12 on the others.
    int perCard = 9;
    if (boardType == Drissa_EVK)
        perCard = 16;
    else if (boardType == Drissa_Wumbel)
        perCard = 8;
    return perCard * selectedCard + slot;
}

QString captureOptions(const PreviewSettings& s, int slot, bool withSound) {
    QString options = QLatin1String(audioVideoPlaybackString[kDevicePrefix]) +
                      QString::number(captureNodeNumber(s.boardType, s.selectedCard, slot)) +
                      QLatin1String(audioVideoPlaybackString[formatFragmentIndex(s)]);
    if (withSound) {
        // The second capture card uses the ALSA card number after the first one's. With
        // alsaCardNumber 1, selectedCard 1 and audio channel 0 the device reads hw.2,0.
        options += QLatin1String(audioVideoPlaybackString[kSoundPrefix]) +
                   QString::number(s.alsaCardNumber + s.selectedCard) + QLatin1Char(',') +
                   QString::number(s.audioChannelIndex) +
                   QLatin1String(audioVideoPlaybackString[kSoundSuffix]);
    }
    return options;
}

QStringList playerArguments(const PreviewSettings& s, int slot, int input, bool withSound,
                            quint64 windowId) {
    // In 8-D1 frame interleave slots 0 and 4 each carry four cameras in one
    // frame; the player tiles them two by two.
    const bool tiled = s.is8D1_FrameInterleaved && (slot == 0 || slot == 4);
    // Each option and its value are separate entries, as QProcess passes them on without a shell.
    // An input other than 1 falls back to the first URL.
    return {
        QStringLiteral("-wid"),
        QString::number(windowId),
        QStringLiteral("-vf"),
        tiled ? QStringLiteral("tile=2:2:4:0:0,scale=720:-3") : QStringLiteral("tile=1:1"),
        QStringLiteral("-vo"),
        s.isXvSelected ? QStringLiteral("xv") : QStringLiteral("x11"),
        QStringLiteral("-zoom"),
        halfHeightPicture(s.resolution) ? QStringLiteral("-nokeepaspect")
                                        : QStringLiteral("-keepaspect"),
        QStringLiteral("-tv"),
        captureOptions(s, slot, withSound),
        QLatin1String(inputLookup[input == 1 ? 1 : 0]),
    };
}
