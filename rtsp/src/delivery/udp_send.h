// UDP delivery of a batch of RTP packets to one viewer.
//
// Where the kernel supports UDP generic segmentation offload, each run of
// equal-size packets (the last of a run may be shorter) goes as one message
// with a UDP_SEGMENT control message and the kernel cuts it into ordinary
// datagrams, one per RTP packet; all of a viewer's messages for the batch go
// in one sendmmsg. Sockets whose kernel path refuses it get one datagram per
// packet, as before. Either way the receiver reads the same datagrams.
#pragma once

#include "delivery/packet_batch.h"
#include "runtime/address.h"

namespace delivery {

// Sends packets [0, count) in order on `sock` (to `to` when not null). A
// message the socket buffer has no room for is dropped, never waited for.
void SendUdpPackets(int sock, const runtime::SocketAddress* to, BatchPacket* packets, int count);

// What is known about a socket number is forgotten: called whenever the
// library makes a new RTP socket, so a reused number is probed afresh.
void ForgetUdpSocket(int sock);

}  // namespace delivery
