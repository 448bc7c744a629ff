// Which slots a START shows, in which dock with which title, geometry and
// input, where the logo goes, and the 8-D1 interleave narrowing.
#include <QTest>

#include "boardtype.h"
#include "previewlayout.h"

namespace {

QString rect(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// One line per picture ("slot>dock input [sound] 'title' dock-geometry
// picture-size"), then the logo and the grown first dock when there are.
QStringList describe(const PreviewPlan& plan) {
    // Turning the plan into text lets one comparison cover all of it, and a failure names the
    // first line that differs. The window title comes last and is present even when there are no
    // pictures.
    QStringList lines;
    for (const PreviewPicture& p : plan.pictures) {
        // Each arg call fills the lowest marker still open, so the calls must stay in marker
        // order. The sound text brings its own leading space because %3 and %4 touch.
        lines << QStringLiteral("%1>%2 in%3%4 '%5' %6 pic %7x%8")
                     .arg(p.slot)
                     .arg(p.dockIndex)
                     .arg(p.input)
                     .arg(p.withSound ? " sound" : "")
                     .arg(p.dockTitle, rect(p.dockGeometry))
                     .arg(p.pictureSize.width())
                     .arg(p.pictureSize.height());
    }
    if (plan.logo) lines << QStringLiteral("logo ") + rect(*plan.logo);
    if (plan.firstDockGeometry) lines << QStringLiteral("dock0 ") + rect(*plan.firstDockGeometry);
    lines << plan.windowTitle;
    return lines;
}

// The camera list has two bits per slot: bit 2n selects slot n on input 0 and bit 2n+1 selects it
// on input 1. The number of selected cameras is passed separately and has to be kept in step with
// the bits by hand.
PreviewSettings selection(int boardType, int cameraList, int numCameraSel, bool ntsc = true) {
    PreviewSettings s;
    s.boardType = boardType;
    s.cameraList = cameraList;
    s.numCameraSel = numCameraSel;
    s.isNTSC = ntsc;
    return s;
}

}  // namespace

// Needed for the settings column of plan_data, and placed here because the macro must be outside
// the unnamed namespace.
Q_DECLARE_METATYPE(PreviewSettings)

class PreviewLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void interleavedNarrowing_data();
    void interleavedNarrowing();
};

// The number of pictures picks the grid. Two to four use cells of 362x303, so columns start at 160
// and 160 + 362 = 522, rows at 10 and 10 + 303 = 313. The cell size is the same for both norms;
// only the picture inside changes.
void PreviewLayoutTest::plan_data() {
    QTest::addColumn<PreviewSettings>("settings");
    QTest::addColumn<QStringList>("expected");

    const QString card1 = "Nomvex Linux - card 1";

    // Slots 0-3 on inputs 0, 0, 1, 1: bits 0, 2, 5, 7.
    QTest::newRow("four cameras, inputs 0 0 1 1")
        << selection(Drissa_EVK, 0xA5, 4)
        << QStringList{"0>0 in0 'cam 1' 160,10 362x303 pic 320x240",
                       "1>1 in0 'cam 2' 522,10 362x303 pic 320x240",
                       "2>2 in1 'cam 3' 160,313 362x303 pic 320x240",
                       "3>3 in1 'cam 4' 522,313 362x303 pic 320x240", card1};

    // 0x41 sets bits 0 and 6, so slots 0 and 3 fill docks 0 and 1 without a gap. The logo takes
    // the next free cell, 25 below its top: 313 + 25 = 338.
    QTest::newRow("two cameras ntsc, logo in the third cell")
        << selection(Drissa_EVK, 0x41, 2)
        << QStringList{"0>0 in0 'cam 1' 160,10 362x303 pic 320x240",
                       "3>1 in0 'cam 4' 522,10 362x303 pic 320x240", "logo 160,338 320x240", card1};

    // The logo is cut to what the cell leaves under that offset: 303 - 25 = 278 lines instead of
    // the 288 of a PAL picture.
    QTest::newRow("two cameras pal")
        << selection(Torvic_EVK, 0x14, 2, false)
        << QStringList{"1>0 in0 'cam 2' 160,10 362x303 pic 352x288",
                       "2>1 in0 'cam 3' 522,10 362x303 pic 352x288", "logo 160,338 352x278", card1};

    // Bits 4, 8 and 12 select slots 2, 4 and 6. Sound belongs to the first picture shown, which is
    // slot 2 here and not slot 0.
    PreviewSettings sound = selection(Drissa_EVK, 0x1110, 3);
    sound.isAudioChecked = true;
    QTest::newRow("three cameras with sound on the first only")
        << sound
        << QStringList{"2>0 in0 sound 'cam 3' 160,10 362x303 pic 320x240",
                       "4>1 in0 'cam 5' 522,10 362x303 pic 320x240",
                       "6>2 in0 'cam 7' 160,313 362x303 pic 320x240", "logo 522,338 320x240",
                       card1};

    // Five and eight cameras use cells of 250x202, with columns 250 and rows 202 apart. Eight
    // pictures leave just the ninth cell for the logo, at 414 + 25 = 439.
    QTest::newRow("eight cameras, 3 x 3 grid")
        << selection(Torvic_Plus_EVK, 0x5555, 8)
        << QStringList{"0>0 in0 'cam 1' 145,10 250x202 pic 240x160",
                       "1>1 in0 'cam 2' 395,10 250x202 pic 240x160",
                       "2>2 in0 'cam 3' 645,10 250x202 pic 240x160",
                       "3>3 in0 'cam 4' 145,212 250x202 pic 240x160",
                       "4>4 in0 'cam 5' 395,212 250x202 pic 240x160",
                       "5>5 in0 'cam 6' 645,212 250x202 pic 240x160",
                       "6>6 in0 'cam 7' 145,414 250x202 pic 240x160",
                       "7>7 in0 'cam 8' 395,414 250x202 pic 240x160",
                       "logo 645,439 240x160",
                       card1};

    // 0x2AA sets the odd bits 1 to 9, which puts slots 0 to 4 on input 1. The logo follows in the
    // sixth cell and is again cut, to 202 - 25 = 177 lines.
    QTest::newRow("five cameras pal") << selection(Drissa_EVK, 0x2AA, 5, false)
                                      << QStringList{"0>0 in1 'cam 1' 145,10 250x202 pic 240x192",
                                                     "1>1 in1 'cam 2' 395,10 250x202 pic 240x192",
                                                     "2>2 in1 'cam 3' 645,10 250x202 pic 240x192",
                                                     "3>3 in1 'cam 4' 145,212 250x202 pic 240x192",
                                                     "4>4 in1 'cam 5' 395,212 250x202 pic 240x192",
                                                     "logo 645,237 240x177",
                                                     card1};

    // Bit 11 is 2 x 5 + 1, so slot 5 on input 1. A single picture gets a dock 10 larger each way,
    // 730x586, and no logo; PAL starts at y 10 and NTSC at y 50.
    QTest::newRow("one camera pal from input 1")
        << selection(Drissa_EVK, 0x800, 1, false)
        << QStringList{"5>0 in1 'cam 6' 150,10 730x586 pic 720x576", card1};

    PreviewSettings card2 = selection(Drissa_EVK, 0x1, 1);
    card2.selectedCard = 1;
    QTest::newRow("one camera ntsc on card 2")
        << card2
        << QStringList{"0>0 in0 'cam 1' 150,50 730x490 pic 720x480", "Nomvex Linux - card 2"};

    // Bit 1 means slot 0 on input 1, but on this board the picture is still expected on input 0.
    QTest::newRow("torvic shows input-1 bits from input 0")
        << selection(Torvic_Plus_EVK, 0x2, 1)
        << QStringList{"0>0 in0 'cam 1' 150,50 730x490 pic 720x480", card1};

    // Nothing selected leaves only the window title, without a logo.
    QTest::newRow("empty list") << selection(Drissa_EVK, 0, 0) << QStringList{card1};

    // Bits 16 and 17 would belong to a ninth slot and must add no picture.
    QTest::newRow("bits beyond the eighth slot")
        << selection(Drissa_EVK, 0x30001, 1)
        << QStringList{"0>0 in0 'cam 1' 150,50 730x490 pic 720x480", card1};

    // Bit 14 is slot 7. The pass-through camera counts from 0, so the value 2 appears as "cam 3"
    // in the title.
    PreviewSettings d1Pass = selection(Drissa_Wumbel, 0x4000, 1);
    d1Pass.passThruMode = 1;
    d1Pass.d1PassThruCam = 2;
    QTest::newRow("wumbel D1 pass-through")
        << d1Pass
        << QStringList{"7>0 in0 'Pass-Thru mode:cam 3' 150,50 730x490 pic 720x480", card1};

    // Copies the row above, so only the pass-through mode differs, and with it only the dock
    // title.
    PreviewSettings cifPass = d1Pass;
    cifPass.passThruMode = 2;
    QTest::newRow("wumbel 8-CIF pass-through")
        << cifPass
        << QStringList{"7>0 in0 '8CIF Pass-Thru mode 3' 150,50 730x490 pic 720x480", card1};

    // The codec numbers in the titles start at 0 for slot 3, unlike the camera titles, which show
    // the slot plus one.
    QTest::newRow("wumbel without pass-through")
        << selection(Drissa_Wumbel, 0x1540, 4)
        << QStringList{"3>0 in0 'Live preview mode:codec 0' 160,10 362x303 pic 320x240",
                       "4>1 in0 'Live preview mode:codec 1' 522,10 362x303 pic 320x240",
                       "5>2 in0 'Live preview mode:codec 2' 160,313 362x303 pic 320x240",
                       "6>3 in0 'Live preview mode:codec 3' 522,313 362x303 pic 320x240", card1};

    // The picture keeps its usual dock geometry, while the plan also carries a first dock that is
    // 10 taller: 490 + 10 = 500, and 586 + 10 = 596 for PAL.
    QTest::newRow("quelbar grows the first dock")
        << selection(Qeulbarplus_EVK, 0x1, 1)
        << QStringList{"0>0 in0 'cam 1' 150,50 730x490 pic 720x480", "dock0 150,50 730x500", card1};

    QTest::newRow("quelbar grows the first dock pal")
        << selection(Qeulbarplus_EVK, 0x1, 1, false)
        << QStringList{"0>0 in0 'cam 1' 150,10 730x586 pic 720x576", "dock0 150,10 730x596", card1};
}

void PreviewLayoutTest::plan() {
    QFETCH(PreviewSettings, settings);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(planPreview(settings)), expected);
}

// Camera 1 displaces cameras 2 to 4, and camera 5 displaces 6 to 8, each group on its own. The
// count drops by one for each camera removed.
void PreviewLayoutTest::interleavedNarrowing_data() {
    QTest::addColumn<int>("boardType");
    QTest::addColumn<bool>("is8D1");
    QTest::addColumn<int>("cameraList");
    QTest::addColumn<int>("numCameraSel");
    QTest::addColumn<bool>("narrowed");
    QTest::addColumn<int>("expectedList");
    QTest::addColumn<int>("expectedNum");

    QTest::newRow("cameras 1 and 5 stay")
        << int(Torvic_Plus_EVK) << true << 0x101 << 2 << true << 0x101 << 2;
    QTest::newRow("all eight become 1 and 5")
        << int(Torvic_Plus_EVK) << true << 0x5555 << 8 << true << 0x101 << 2;
    // 0x5405 holds cameras 1, 2, 6, 7 and 8. Camera 2 goes because of camera 1; 6 to 8 stay
    // because camera 5 is absent, which leaves 0x5401 and four cameras.
    QTest::newRow("camera 1 with 6 to 8")
        << int(Torvic_Plus_EVK) << true << 0x5405 << 5 << true << 0x5401 << 4;
    // 0x1154 holds cameras 2, 3, 4, 5 and 7. Only camera 7 goes, giving 0x154.
    QTest::newRow("camera 5 with 2 to 4 and 7")
        << int(Torvic_Plus_EVK) << true << 0x1154 << 5 << true << 0x154 << 4;
    // The result is true although nothing is removed: it tells that the interleave rule applies,
    // not that the list changed.
    QTest::newRow("no camera 1 or 5")
        << int(Torvic_Plus_EVK) << true << 0x4014 << 3 << true << 0x4014 << 3;
    // The count of 3 survives an empty list, so it is not worked out afresh from the bits.
    QTest::newRow("empty list keeps its count")
        << int(Torvic_Plus_EVK) << true << 0 << 3 << true << 0 << 3;
    QTest::newRow("not interleaved")
        << int(Torvic_Plus_EVK) << false << 0x5555 << 8 << false << 0x5555 << 8;
    QTest::newRow("other board") << int(Torvic_EVK) << true << 0x5555 << 8 << false << 0x5555 << 8;
}

void PreviewLayoutTest::interleavedNarrowing() {
    QFETCH(int, boardType);
    QFETCH(bool, is8D1);
    QFETCH(int, cameraList);
    QFETCH(int, numCameraSel);
    QFETCH(bool, narrowed);
    QFETCH(int, expectedList);
    QFETCH(int, expectedNum);

    // The call changes the list and the count in place. QFETCH made local copies of them, so the
    // table row stays as it was, and the two checks below see the new values.
    QCOMPARE(narrowCameraListInterleaved(boardType, is8D1, cameraList, numCameraSel), narrowed);
    QCOMPARE(cameraList, expectedList);
    QCOMPARE(numCameraSel, expectedNum);
}

QTEST_APPLESS_MAIN(PreviewLayoutTest)
#include "preview_layout_test.moc"
