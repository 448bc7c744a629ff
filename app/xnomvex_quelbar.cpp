// Quelbar+ settings dialogs: creation, wiring, launchers and change slots.
// Empty until the dialogs land; the constructor and the wiring already call these.
#include "xnomvex.h"

void xNomvex::setAudioPara()
{
}

void xNomvex::quelbarAutoDetect()
{
}

void xNomvex::createQuelbarDialogs()
{
}

void xNomvex::connectQuelbarDialogs()
{
}

void xNomvex::launchQuelbarModeDialog()
{
}

void xNomvex::launchQuelbarColorDialog()
{
}
