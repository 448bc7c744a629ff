#include "playerprocesses.h"

#include "playercommand.h"

void PlayerProcesses::start(int slot, const QStringList& arguments) {
    QProcess& player = mplayerList[slot];
    // The player's output is never read; discarding it keeps a preview that
    // runs for days from buffering it all.
    player.setStandardOutputFile(QProcess::nullDevice());
    player.setStandardErrorFile(QProcess::nullDevice());
    player.start(QString::fromLatin1(kPlayerProgram), arguments, QIODevice::ReadWrite);
}

void PlayerProcesses::close(int slot) {
    mplayerList[slot].close();
}
