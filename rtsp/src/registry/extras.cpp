/*
 * Holds the process-wide side tables, each made on first use, and keeps in them the flags that
 * record which sessions and added receivers are listed.
 */
#include "registry/extras.h"

namespace registry {

// Never destroyed: connection threads may outlive static destruction.
SideTable<RTSPStream, StreamExtras>& StreamExtrasTable() {
    static auto* table = new SideTable<RTSPStream, StreamExtras>;
    return *table;
}

SideTable<RTSPClient, ClientExtras>& ClientExtrasTable() {
    static auto* table = new SideTable<RTSPClient, ClientExtras>;
    return *table;
}

SideTable<RTSPServer, ServerExtras>& ServerExtrasTable() {
    static auto* table = new SideTable<RTSPServer, ServerExtras>;
    return *table;
}

SideTable<RTSPSession, SessionExtras>& SessionExtrasTable() {
    static auto* table = new SideTable<RTSPSession, SessionExtras>;
    return *table;
}

// Set makes an entry for a session that has none, where Update would leave it unrecorded.
void NoteSessionListed(const RTSPSession* session, bool listed) {
    SessionExtras extras = SessionExtrasTable().Get(session);
    extras.listed = listed;
    SessionExtrasTable().Set(session, extras);
}

void NoteReceiverListed(const RTSPClient* client) {
    ClientExtrasTable().Update(client, [](ClientExtras& extras) {
        extras.listedReceiver = true;
        return true;
    });
}

bool ClaimReceiver(const RTSPClient* client) {
    // Test and clear happen under one hold of the table's lock: of two callers racing for a listed
    // receiver, the first reads true and clears it, the second reads false.
    return ClientExtrasTable().Update(client, [](ClientExtras& extras) {
        const bool listed = extras.listedReceiver;
        extras.listedReceiver = false;
        return listed;
    });
}

}  // namespace registry
