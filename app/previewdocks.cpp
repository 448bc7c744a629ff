/*
 * Puts the planned pictures into the docks and runs one player per picture. Players and frames are
 * indexed by camera slot, docks by the order in which the plan hands them out. stop works from the
 * list and count it is given, not from a record of what start did, so it needs the values the plan
 * was made from.
 */
#include "previewdocks.h"

#include <QDockWidget>
#include <QLabel>

#include "playercommand.h"
#include "previewlayout.h"

PreviewDocks::PreviewDocks(QDockWidget* const (&docks)[8], QLabel* logoLabel) : logo(logoLabel) {
    for (int i = 0; i < 8; ++i) dock[i] = docks[i];
}

void PreviewDocks::start(const PreviewSettings& settings, const PreviewPlan& plan) {
    for (const PreviewPicture& picture : plan.pictures) {
        QDockWidget* target = dock[picture.dockIndex];
        QWidget& frame = frameList[picture.slot];
        target->setWindowTitle(picture.dockTitle);
        target->setAllowedAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
        target->setWidget(&frame);
        target->setGeometry(picture.dockGeometry);
        target->setWindowFlags(Qt::Widget);
        target->show();

        // The player draws into this window; Qt must not paint over it.
        frame.setAttribute(Qt::WA_NativeWindow);
        // The attributes are set before winId() is read, because the player receives that native
        // window's id on its command line.
        frame.setAttribute(Qt::WA_NoSystemBackground);
        frame.setAttribute(Qt::WA_OpaquePaintEvent);
        const QStringList arguments = playerArguments(settings, picture.slot, picture.input,
                                                      picture.withSound, quint64(frame.winId()));
        players.start(picture.slot, arguments);

        frame.resize(picture.pictureSize);
        frame.show();
    }

    if (plan.logo) {
        logo->setGeometry(*plan.logo);
        logo->show();
    }
    // This has to follow the loop, which gives dock 0 its ordinary geometry first.
    if (plan.firstDockGeometry) dock[0]->setGeometry(*plan.firstDockGeometry);
}

void PreviewDocks::stop(int cameraList, int numCameraSel) {
    const int slotCount = cameraSlotsToWalk(cameraList);
    for (int slot = 0; slot < slotCount; ++slot) {
        if (cameraSlotValue(cameraList, slot) != 0) players.close(slot);
    }

    // Docks are hidden by grid size, not by exact count: three cameras hide four docks, and hiding
    // an unused one changes nothing.
    int docksUsed = 4;
    if (numCameraSel == 1)
        docksUsed = 1;
    else if (numCameraSel > 4)
        docksUsed = 8;
    for (int i = 0; i < docksUsed; ++i) dock[i]->hide();
    logo->hide();
}
