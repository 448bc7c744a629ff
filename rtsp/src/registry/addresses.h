// The addresses of servers, sessions and clients in full.
//
// The records' address fields are 16 bytes, enough for any IPv4 address
// and short IPv6 ones. The library writes into them what an application
// reads there (see runtime::FitAddressField and ShowAddress below) and
// keeps the full address beside the record (extras.h) wherever the field
// shows less. Everything that sends, binds, prints or compares an address
// asks here; a record the library did not fill (a test's, an older
// program's) is read from its field, as the library always did.
#pragma once

#include <string>
#include <string_view>

#include "rtspserver.h"
#include "runtime/address.h"
#include "runtime/net.h"

namespace registry {

// What a record's field shows for an address text the application gave:
// an IPv4-mapped IPv6 literal shows as its IPv4 address, a longer IPv6
// literal in its shortest form, anything else as it is; fitted either way.
void ShowAddress(std::string_view given, char (&field)[16]);

// Clients.
// An accepted RTSP or tunnel connection: its field and its two ends.
void SetConnectionAddresses(RTSPClient* client, const runtime::ConnectionAddresses& ends);
// A receiver the application named: its field and its address.
void SetReceiverAddress(RTSPClient* client, std::string_view given, const runtime::Address& peer);
// The client's peer; from its field when nothing else is known (none when
// that is no address).
runtime::Address PeerOf(const RTSPClient* client);
// The peer's text for messages: the full address, or the field's text.
std::string PeerText(const RTSPClient* client);

// Servers.
// Fills the field from the address the application gave and keeps that
// address where the field shows it otherwise.
void SetServerAddress(RTSPServer* server, const char* given);
// The address the application gave the server ("" for both families).
std::string ServerAddressText(const RTSPServer* server);
// Forgets what SetServerAddress kept, before the record is freed.
void ForgetServerAddress(const RTSPServer* server);

// The server's own address as `client` sees it, for the Transport reply's
// source and the description's origin. An IPv4 viewer (or one whose
// address is unknown) is given the server's field as always, and 0.0.0.0
// by a server on both families. An IPv6 viewer is given the server's IPv6
// address, or, from a server on every address, the one it connected to.
std::string ServerAddressFor(const RTSPClient* client);
// Where the client's RTCP socket listens: the server's address in the
// client's family, or that family's unspecified address when the server
// listens on every address (none when the server's field names no address).
runtime::Address LocalAddressFor(const RTSPClient* client);

// Multicast sessions.
// Fills the field from the group the application gave and keeps the group
// where the field shows it otherwise.
void SetSessionGroup(RTSPSession* session, const char* given);
// The session's group (none for a unicast session or a field that names no
// address).
runtime::Address GroupOf(const RTSPSession* session);
// The group as the description and the Transport reply write it: an IPv4
// group as the field has it, an IPv6 group in full.
std::string GroupText(const RTSPSession* session);
// Forgets what SetSessionGroup kept, before the record is freed.
void ForgetSessionGroup(const RTSPSession* session);

}  // namespace registry
