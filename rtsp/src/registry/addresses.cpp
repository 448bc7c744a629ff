/*
 * Fits each address text into its record's 16-byte field and keeps the full address in a side
 * table, so that nothing is lost where the field is too small. The setters write the field first
 * and then the table; servers and sessions get an entry only when the field differs from the given
 * text. The getters ask the table first and read the field when it has no answer. ServerAddressFor
 * and LocalAddressFor build on them and choose by the family of the client's peer.
 */
#include "registry/addresses.h"

#include <cstring>

#include "registry/extras.h"

namespace registry {

namespace {

using runtime::Address;
using runtime::Family;

// A record's field, which is not always terminated.
std::string FieldText(const char (&field)[16]) {
    return std::string(field, strnlen(field, sizeof field));
}

bool Shows(const char (&field)[16], std::string_view given) {
    return std::string_view(field, strnlen(field, sizeof field)) == given;
}

}  // namespace

void ShowAddress(std::string_view given, char (&field)[16]) {
    const std::optional<Address> parsed = Address::Parse(given);
    const bool mapped = parsed && parsed->IsV4() && given.find(':') != std::string_view::npos;
    // At 16 characters no room is left for the terminator, so "2001:db8:0:0:0:0:0:1" (20
    // characters) becomes "2001:db8::1". A shorter literal stays as typed.
    const bool longV6 = parsed && parsed->IsV6() && given.size() >= sizeof field;
    runtime::FitAddressField(mapped || longV6 ? parsed->Text() : given, field);
}

void SetConnectionAddresses(RTSPClient* client, const runtime::ConnectionAddresses& ends) {
    runtime::FitAddressField(ends.peer.Text(), client->ipAddress);
    // Set replaces the whole value, so the current one is read first; storing a fresh ClientExtras
    // would reset the session id and the TLS flags.
    ClientExtras extras = ClientExtrasTable().Get(client);
    extras.peer = ends.peer;
    extras.local = ends.local;
    ClientExtrasTable().Set(client, extras);
}

void SetReceiverAddress(RTSPClient* client, std::string_view given, const Address& peer) {
    ShowAddress(given, client->ipAddress);
    ClientExtras extras = ClientExtrasTable().Get(client);
    extras.peer = peer;
    ClientExtrasTable().Set(client, extras);
}

Address PeerOf(const RTSPClient* client) {
    const Address known = ClientExtrasTable().Get(client).peer;
    if (known.family() != Family::None) return known;
    return Address::ParseLoose(FieldText(client->ipAddress)).value_or(Address());
}

std::string PeerText(const RTSPClient* client) {
    const Address known = ClientExtrasTable().Get(client).peer;
    return known.family() != Family::None ? known.Text() : FieldText(client->ipAddress);
}

void SetServerAddress(RTSPServer* server, const char* given) {
    ShowAddress(given, server->ipAddress);
    if (Shows(server->ipAddress, given)) return;
    ServerExtras extras;
    extras.given = true;
    // At most 63 characters are copied; the array starts zeroed, so its last byte remains the
    // terminator.
    std::strncpy(extras.address.data(), given, extras.address.size() - 1);
    ServerExtrasTable().Set(server, extras);
}

std::string ServerAddressText(const RTSPServer* server) {
    const ServerExtras extras = ServerExtrasTable().Get(server);
    return extras.given ? std::string(extras.address.data()) : FieldText(server->ipAddress);
}

void ForgetServerAddress(const RTSPServer* server) {
    ServerExtrasTable().Erase(server);
}

std::string ServerAddressFor(const RTSPClient* client) {
    const RTSPServer* server = client->server;
    const std::string given = ServerAddressText(server);
    if (!PeerOf(client).IsV6()) {
        // The given text only decides whether the server is on both families; the reply uses the
        // field, where a mapped address already has its IPv4 form.
        return given.empty() ? "0.0.0.0" : FieldText(server->ipAddress);
    }
    const std::optional<Address> listening = Address::ParseLoose(given);
    if (listening && listening->IsV6() && !listening->IsUnspecified()) {
        return listening->Text();
    }
    // The server named no particular IPv6 address, so the local end of this client's own
    // connection is used, or "::" when that is unknown.
    const Address local = ClientExtrasTable().Get(client).local;
    return local.IsV6() ? local.Text() : "::";
}

Address LocalAddressFor(const RTSPClient* client) {
    const RTSPServer* server = client->server;
    const std::string given = ServerAddressText(server);
    if (!PeerOf(client).IsV6()) {
        if (given.empty()) return Address::Unspecified(Family::V4);
        return Address::ParseLoose(FieldText(server->ipAddress)).value_or(Address());
    }
    const std::optional<Address> listening = Address::ParseLoose(given);
    return listening && listening->IsV6() ? *listening : Address::Unspecified(Family::V6);
}

void SetSessionGroup(RTSPSession* session, const char* given) {
    ShowAddress(given, session->multicastIp);
    if (Shows(session->multicastIp, given)) return;
    SessionExtras extras;
    // A text that is no address leaves the family at None, which sends GroupOf back to the field.
    extras.group = Address::ParseLoose(given).value_or(Address());
    SessionExtrasTable().Set(session, extras);
}

Address GroupOf(const RTSPSession* session) {
    const Address known = SessionExtrasTable().Get(session).group;
    if (known.family() != Family::None) return known;
    return Address::ParseLoose(FieldText(session->multicastIp)).value_or(Address());
}

std::string GroupText(const RTSPSession* session) {
    const Address group = GroupOf(session);
    return group.IsV6() ? group.Text() : FieldText(session->multicastIp);
}

void ForgetSessionGroup(const RTSPSession* session) {
    SessionExtrasTable().Erase(session);
}

}  // namespace registry
