// The external player processes of the eight picture slots. A slot's
// process object lives as long as the window; closing it (or destroying it)
// terminates a player that still runs.
#pragma once

#include <QProcess>
#include <QStringList>

class PlayerProcesses {
public:
    static constexpr int kSlots = 8;

    // Starts the player of `slot` with `arguments`; whether it started is not
    // looked at (a missing player leaves an empty picture).
    void start(int slot, const QStringList& arguments);
    // Ends the player of `slot`; harmless when none runs.
    void close(int slot);

private:
    QProcess mplayerList[kSlots];
};
