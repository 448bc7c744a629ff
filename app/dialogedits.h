// How the Quelbar+ settings dialogs tell the user's edits apart from the
// control changes they make themselves: while a dialog shows its values
// (`refreshing`), the change signals of its own controls are not edits and
// are never announced.
#pragma once

namespace dialogedits {

// Runs a dialog's own refresh with `refreshing` set and restores it after.
// True when the refresh answers a user edit (it did not run inside another
// refresh): the caller then announces the edit that led to it.
template <class Refresh>
bool refreshQuietly(bool& refreshing, Refresh refresh) {
    const bool nested = refreshing;
    refreshing = true;
    refresh();
    refreshing = nested;
    return !nested;
}

// A user edit is stored and announced; a change made while refreshing is
// ignored, so the working copy keeps a value the control cannot show.
template <class Announce>
void storeUserEdit(bool refreshing, int& field, int value, Announce announce) {
    if (refreshing) return;
    field = value;
    announce();
}

// The working copy follows the control in every case (a value the control
// cannot show comes back as -1); only a user edit is announced.
template <class Announce>
void followControl(bool refreshing, int& field, int value, Announce announce) {
    field = value;
    if (!refreshing) announce();
}

}  // namespace dialogedits
