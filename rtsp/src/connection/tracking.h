// Bookkeeping of RTSP connection threads that the records do not carry:
// the connections of each server that have not joined a session yet (a
// server shutdown ends and waits for them, since no session does), the
// per-server connection limit.
#pragma once

#include "rtspserver.h"

namespace connection {

// Registers a new connection before its thread starts; false when the
// server already has as many as the connection limits allow.
bool AdmitConnection(RTSPServer* server, RTSPClient* client);
// The server of an admitted connection that has neither joined a session
// nor begun to end, found by the record's address alone (never read
// through it); null otherwise. A joined client is known only through its
// session's list, which it leaves before its record is freed.
RTSPServer* ServerOfConnection(const RTSPClient* client);
// A tunnel about to be answered takes one of its server's connection
// places, as an RTSP connection does (it holds a thread and sockets as
// long): false when none is left. TunnelEnded gives the place back, when
// the tunnel's thread ends or when it never started.
bool AdmitTunnel(RTSPServer* server);
void TunnelEnded(RTSPServer* server);
// Undoes AdmitConnection when the thread could not be started.
void ForgetConnection(RTSPClient* client);
// Records the thread id of an admitted connection.
void SetConnectionThread(RTSPClient* client, pthread_t thread);

// Called with the session's locks held while the client joins: false when
// a server shutdown has already claimed the connection.
bool MarkJoined(RTSPClient* client);

// The connection thread is about to close its socket and free its
// record: from now on a shutdown only waits for it.
void MarkEnding(RTSPClient* client);

// The connection's own thread is ending (its record is about to be
// freed). `joinPending`: a session destroy will wait for the thread.
// Forgets the connection and detaches the thread when nobody will wait
// for it. True when no connection is left.
bool ConnectionEnding(RTSPClient* client, bool joinPending);

// Called by the accept thread as it ends (server shutdown): wakes every
// connection of `server` that has not joined a session and waits for it.
void CloseUnjoinedConnections(RTSPServer* server);

}  // namespace connection
