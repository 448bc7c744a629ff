// Received RTCP packets: parsed with bounds checks, queued (at most 33,
// the oldest dropped), read by the application one at a time together
// with their report blocks.
#include "rtcp/queue.h"
#include "rtcp/registry.h"
#include "rtcp/wire.h"
#include "runtime/lock.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Copies the bits instead of casting the pointer, which keeps to the aliasing rules; the assertion
// stops the build if the two sizes ever differ.
RTCPHeaderWord HeaderOf(uint32_t word) {
    RTCPHeaderWord h;
    static_assert(sizeof h == sizeof word, "RTCPHeaderWord is one 32-bit word");
    std::memcpy(&h, &word, sizeof h);
    return h;
}

RTCPReportBlock ToReportBlock(const rtcp::BlockWords& w) {
    RTCPReportBlock b;
    static_assert(sizeof b == sizeof w, "RTCPReportBlock is six 32-bit words");
    std::memcpy(&b, &w, sizeof b);
    return b;
}

// Null stands both for no bytes and for a failed allocation. Callers therefore take the length
// from the returned pointer, and a packet whose padding could not be copied is kept with length 0.
uint8_t* CopyBytes(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (copy != nullptr) {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    return copy;
}

// The type must be the one MakeBody was given, because it selects the struct through which the
// body's own buffer is found before the body itself is freed.
void FreeBody(uint8_t type, void* body) {
    if (body == nullptr) {
        return;
    }
    switch (type) {
        case rtcp::kTypeSR:
            std::free(static_cast<RTCPSenderReportBody*>(body)->paddingData);
            break;
        case rtcp::kTypeRR:
            std::free(static_cast<RTCPReceiverReportBody*>(body)->paddingData);
            break;
        case rtcp::kTypeBYE:
            std::free(static_cast<RTCPByeBody*>(body)->reason);
            break;
        default:
            std::free(static_cast<RTCPRawBody*>(body)->data);
            break;
    }
    std::free(body);
}

// Frees a packet with everything it owns; the caller has already taken it off the queue. It also
// serves a half-built packet, since its block list ends in null at every stage.
void FreePacket(RTCPQueuedPacket* packet) {
    for (RTCPReportBlockNode* node = packet->reportBlocks; node != nullptr;) {
        RTCPReportBlockNode* next = node->next;
        std::free(node->block);
        std::free(node);
        node = next;
    }
    FreeBody(packet->packetType, packet->body);
    std::free(packet);
}

// The body record of a parsed packet; null when memory ran out.
void* MakeBody(const rtcp::Parsed& p) {
    const RTCPHeaderWord header = HeaderOf(p.headerWord);
    switch (p.type) {
        case rtcp::kTypeSR: {
            auto* b =
                static_cast<RTCPSenderReportBody*>(std::calloc(1, sizeof(RTCPSenderReportBody)));
            if (b == nullptr) {
                return nullptr;
            }
            b->header = header;
            b->ssrc = p.words[0];
            b->ntpSeconds = p.words[1];
            b->ntpFraction = p.words[2];
            b->rtpTimestamp = p.words[3];
            b->packetCount = p.words[4];
            b->octetCount = p.words[5];
            b->paddingData = CopyBytes(p.extra);
            b->paddingLength = b->paddingData != nullptr ? int32_t(p.extra.size()) : 0;
            return b;
        }
        case rtcp::kTypeRR: {
            auto* b = static_cast<RTCPReceiverReportBody*>(
                std::calloc(1, sizeof(RTCPReceiverReportBody)));
            if (b == nullptr) {
                return nullptr;
            }
            b->header = header;
            b->ssrc = p.words[0];
            b->paddingData = CopyBytes(p.extra);
            b->paddingLength = b->paddingData != nullptr ? int32_t(p.extra.size()) : 0;
            return b;
        }
        case rtcp::kTypeBYE: {
            auto* b = static_cast<RTCPByeBody*>(std::calloc(1, sizeof(RTCPByeBody)));
            if (b == nullptr) {
                return nullptr;
            }
            b->header = header;
            b->ssrc = p.words[0];
            if (p.hasReason) {
                // The extra zeroed byte terminates the text: a 4-byte reason takes 5 bytes. Unlike
                // lost padding, a failed allocation here fails the whole packet.
                b->reason = static_cast<char*>(std::calloc(1, p.reason.size() + 1));
                if (b->reason == nullptr) {
                    std::free(b);
                    return nullptr;
                }
                std::memcpy(b->reason, p.reason.data(), p.reason.size());
            }
            return b;
        }
        default: {
            auto* b = static_cast<RTCPRawBody*>(std::calloc(1, sizeof(RTCPRawBody)));
            if (b == nullptr) {
                return nullptr;
            }
            b->header = header;
            b->data = CopyBytes(p.extra);
            b->dataLength = b->data != nullptr ? int32_t(p.extra.size()) : 0;
            return b;
        }
    }
}

// Bytes RTCPPacketRecv writes for `packet`.
int32_t OutputSize(const RTCPQueuedPacket* packet) {
    int32_t size = packet->packetSize;
    if (packet->packetType == rtcp::kTypeBYE) {
        const char* reason = static_cast<const RTCPByeBody*>(packet->body)->reason;
        // A BYE is handed out as an RTCPByePacket with its text behind it, which can be larger
        // than what was received. With a 16-byte struct, the reason "bye" needs 16 + 3 + 1 = 20
        // bytes, against 12 on the wire. The larger of the two sizes is used.
        const int32_t need =
            int32_t(sizeof(RTCPByePacket) + (reason != nullptr ? std::strlen(reason) : 0) + 1);
        size = need > size ? need : size;
    }
    return size;
}

// Writes without checking room, so the caller first compares its buffer with OutputSize. Report
// blocks are not written for SR and RR; RTCPGetNextReportBlock hands those out.
void CopyOut(const RTCPQueuedPacket* packet, uint8_t* out) {
    switch (packet->packetType) {
        case rtcp::kTypeSR: {
            const auto* b = static_cast<const RTCPSenderReportBody*>(packet->body);
            const uint32_t words[6] = {b->ssrc,         b->ntpSeconds,  b->ntpFraction,
                                       b->rtpTimestamp, b->packetCount, b->octetCount};
            std::memcpy(out, &b->header, 4);
            // The six words follow the 4-byte header, 28 bytes in total.
            std::memcpy(out + 4, words, sizeof words);
            break;
        }
        case rtcp::kTypeRR: {
            const auto* b = static_cast<const RTCPReceiverReportBody*>(packet->body);
            std::memcpy(out, &b->header, 4);
            std::memcpy(out + 4, &b->ssrc, 4);
            break;
        }
        case rtcp::kTypeBYE: {
            const auto* b = static_cast<const RTCPByeBody*>(packet->body);
            RTCPByePacket bye{};
            bye.header = b->header;
            bye.ssrc = b->ssrc;
            char* text = reinterpret_cast<char*>(out) + sizeof(RTCPByePacket);
            // The pointer refers to the application's own buffer, just behind the struct, so it
            // holds only while that buffer stays in place; a copy of the bytes elsewhere would
            // still point here.
            bye.reason = text;
            std::memcpy(out, &bye, sizeof bye);
            const char* reason = b->reason != nullptr ? b->reason : "";
            // Measured with strlen as in OutputSize; the two must agree, or the text could run
            // past the size that was checked. A missing reason is written as an empty string.
            std::memcpy(text, reason, std::strlen(reason) + 1);
            break;
        }
        default: {
            const auto* b = static_cast<const RTCPRawBody*>(packet->body);
            if (b->data != nullptr) {
                std::memcpy(out, b->data, size_t(b->dataLength));
            }
            break;
        }
    }
}

}  // namespace

namespace rtcp {

// Takes no lock itself. Head and count are reset together, so the session is left with a valid
// empty queue and a second call finds nothing to free.
void FreeAll(RTCPSession* session) {
    for (RTCPQueuedPacket* p = session->queueHead; p != nullptr;) {
        RTCPQueuedPacket* next = p->next;
        FreePacket(p);
        p = next;
    }
    session->queueHead = nullptr;
    session->queuedCount = 0;
}

}  // namespace rtcp

extern "C" {

RTSP_API int32_t RTCPGetReportBlocksFromBuffer(const uint8_t* packet, int32_t rbCount,
                                               RTCPReportBlock* blocks, int32_t rbStart) {
    for (int32_t i = 0; i < rbCount; ++i) {
        // Block i starts at rbStart plus i block sizes: with rbStart 28 and 24-byte blocks, the
        // second is read at offset 52. The caller guarantees that the packet holds rbCount blocks;
        // a count of 0 copies nothing.
        blocks[i] = ToReportBlock(rtcp::GetBlock(packet + rbStart + rtcp::kReportBlockSize * i));
    }
    return 0;
}

// Parses the datagram and builds the packet with its body and blocks before taking the queue lock,
// so readers do not wait for allocations and a failed one leaves the queue as it was. The bytes in
// packetData are copied, so the caller may reuse its buffer afterwards.
RTSP_API int32_t AddNewPacket(RTCPSession* rtcpStreamHandle, const uint8_t* packetData,
                              int32_t packetSize) {
    rtcp::RtcpUse use(rtcpStreamHandle);
    if (!use) {
        RtpRtspErrorPrint("Invalid RTCP Handle passed \n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    rtcp::Parsed parsed;
    const char* why = nullptr;
    int whyValue = 0;
    if (!rtcp::Parse(packetData, packetSize, parsed, &why, &whyValue)) {
        RtpRtspErrorPrint(why, whyValue);
        return -1;
    }
    auto* packet = static_cast<RTCPQueuedPacket*>(std::calloc(1, sizeof(RTCPQueuedPacket)));
    void* body = packet != nullptr ? MakeBody(parsed) : nullptr;
    // One test covers both allocations: body is also null when packet is. The packet owns nothing
    // yet, so a plain free is enough.
    if (body == nullptr) {
        std::free(packet);
        RtpRtspErrorPrint("Memory Allocation Failed\n");
        return RTSP_ERR_NO_MEMORY;
    }
    packet->packetType = parsed.type;
    packet->packetSize = packetSize;
    packet->body = body;
    // Pointing at the link to fill, rather than at the last node, makes the first block no special
    // case and keeps the blocks in packet order.
    RTCPReportBlockNode** tail = &packet->reportBlocks;
    for (const auto& words : parsed.blocks) {
        auto* node = static_cast<RTCPReportBlockNode*>(std::calloc(1, sizeof(RTCPReportBlockNode)));
        auto* block = static_cast<RTCPReportBlock*>(std::malloc(sizeof(RTCPReportBlock)));
        if (node == nullptr || block == nullptr) {
            // Either allocation may have succeeded, so both are freed; the blocks linked in
            // earlier rounds go with the packet.
            std::free(node);
            std::free(block);
            FreePacket(packet);
            RtpRtspErrorPrint("Memory Allocation Failed\n");
            return RTSP_ERR_NO_MEMORY;
        }
        *block = ToReportBlock(words);
        node->block = block;
        *tail = node;
        tail = &node->next;
    }

    runtime::MutexHold queue(&rtcpStreamHandle->lock, runtime::LockRank::kRtcpQueue);
    if (parsed.type == rtcp::kTypeRR) {
        // Only the first block is remembered, and an RR without blocks leaves the earlier one in
        // place.
        if (!parsed.blocks.empty()) {
            rtcpStreamHandle->lastReportBlock = ToReportBlock(parsed.blocks.front());
        }
        RTSPClient* client = rtcpStreamHandle->clientStream->client;
        // The time is refreshed even by an RR without blocks; a session with no client skips this.
        if (client != nullptr) {
            __atomic_store_n(&client->lastRequestTime, int64_t(GetTimeValue()), __ATOMIC_RELAXED);
        }
    }
    if (rtcpStreamHandle->queueHead == nullptr) {
        rtcpStreamHandle->queueHead = packet;
    } else {
        // The count leaves out the head: the first packet keeps it at 0 and the 33rd brings it to
        // 32. The 34th finds the limit reached, so the oldest is dropped and the count stays at
        // 32.
        if (rtcpStreamHandle->queuedCount < rtcp::kMaxQueuedBehindHead) {
            ++rtcpStreamHandle->queuedCount;
        } else {
            // The head goes even if it has been read already, and its remaining report blocks go
            // with it. At the limit there are packets behind it, so the new head is not null.
            RTCPQueuedPacket* oldest = rtcpStreamHandle->queueHead;
            rtcpStreamHandle->queueHead = oldest->next;
            FreePacket(oldest);
        }
        RTCPQueuedPacket* last = rtcpStreamHandle->queueHead;
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = packet;
    }
    return 0;
}

RTSP_API int32_t RTCPPacketRecv(RTCPSession* streamHandle, void* rtcpPacket, int32_t* packetSize,
                                uint8_t* packetType) {
    if (streamHandle == nullptr || rtcpPacket == nullptr || packetSize == nullptr ||
        packetType == nullptr) {
        RtpRtspErrorPrint("Invalid Input arguments passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    rtcp::RtcpUse use(streamHandle);
    if (!use) {
        RtpRtspErrorPrint("Invalid RTCP Handle passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    runtime::MutexHold queue(&streamHandle->lock, runtime::LockRank::kRtcpQueue);
    RTCPQueuedPacket* head = streamHandle->queueHead;
    // A packet already read is kept at the head so that RTCPGetNextReportBlock can reach its
    // blocks. It is removed only here, when the application asks for the next packet.
    if (head != nullptr && head->readFlag) {
        streamHandle->queueHead = head->next;
        // The count is of packets behind the head; it stays 0 when the
        // queue empties.
        if (streamHandle->queueHead != nullptr && streamHandle->queuedCount > 0) {
            --streamHandle->queuedCount;
        }
        FreePacket(head);
        head = streamHandle->queueHead;
    }
    if (head == nullptr) {
        return RTCP_ERR_NO_PACKET;
    }
    const int32_t need = OutputSize(head);
    // The size needed is written back and the packet stays unread, so a second call with a large
    // enough buffer gets the same packet.
    if (need > *packetSize) {
        RtpRtspErrorPrint("Small Buffer Size from Application\n");
        *packetSize = need;
        return RTCP_ERR_SMALL_BUFFER;
    }
    *packetType = head->packetType;
    *packetSize = head->packetSize;
    CopyOut(head, static_cast<uint8_t*>(rtcpPacket));
    // Set only after the copy. It opens the packet's blocks to RTCPGetNextReportBlock and marks it
    // for removal by the next call.
    head->readFlag = 1;
    return 0;
}

RTSP_API int32_t RTCPGetNextReportBlock(RTCPSession* streamHandle, RTCPReportBlock* reportBlock) {
    if (streamHandle == nullptr || reportBlock == nullptr) {
        RtpRtspErrorPrint("Invalid Input arguments\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    rtcp::RtcpUse use(streamHandle);
    if (!use) {
        RtpRtspErrorPrint("Invalid RTCP Handle passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    runtime::MutexHold queue(&streamHandle->lock, runtime::LockRank::kRtcpQueue);
    RTCPQueuedPacket* head = streamHandle->queueHead;
    int32_t result = 0;
    if (head == nullptr) {
        RtpRtspDebugPrint(4, "Packet not available\n");
        result = RTCP_ERR_NO_PACKET;
    } else if (head->reportBlocks == nullptr) {
        RtpRtspDebugPrint(4, "Report Block not available\n");
        result = RTCP_ERR_NO_REPORT_BLOCK;
    } else if (!head->readFlag) {
        // Blocks are given out only for the packet RTCPPacketRecv returned last, so the
        // application cannot take them for those of another packet.
        RtpRtspErrorPrint("Still any packet is not read. RB not available\n");
        result = RTCP_ERR_NO_REPORT_BLOCK;
    } else {
        RTCPReportBlockNode* front = head->reportBlocks;
        *reportBlock = *front->block;
        if (front->next != nullptr) {
            // The front node takes over the next one; the last block stays
            // and is returned again by further calls.
            RTCPReportBlockNode* next = front->next;
            std::free(front->block);
            // Moving the next block into the front node leaves the packet's list pointer unchanged
            // and never null. For blocks A, B and C, successive calls return A, B, C, and then C
            // again.
            front->block = next->block;
            front->next = next->next;
            std::free(next);
        }
    }
    return result;
}

RTSP_API int32_t RecvPacket(RTCPSession* handle, uint8_t* buffer, int32_t* sizeOut) {
    // Returns success without writing sizeOut, so the caller sets it to 0 beforehand.
    if (handle->rxSock < 0) {
        return 0;  // interleaved clients deliver through the control connection
    }
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    // The limit is the size of the buffer in RTCPPacketRecvThread; any other caller must provide
    // at least 1024 bytes.
    const int n = RtpRtspUDPSockRecv(handle->rxSock, buffer, 1024,
                                     reinterpret_cast<sockaddr*>(&from), &fromLen);
    // A result of 0 counts as a failure too, and a failure ends the receiving thread's loop.
    if (n <= 0) {
        return RTCP_ERR_RECEIVE;
    }
    *sizeOut = n;
    return 0;
}

// Thread entry point; `handle` is the RTCPSession to receive for. Each datagram passes from
// RecvPacket through the one stack buffer to AddNewPacket, and the loop runs until either of them
// fails.
RTSP_API void* RTCPPacketRecvThread(void* handle) {
    auto* rtcp = static_cast<RTCPSession*>(handle);
    uint8_t buffer[1024];
    for (;;) {
        // Reset in each round, so that a call which delivered nothing is not taken for a repeat of
        // the previous datagram.
        int32_t size = 0;
        if (RecvPacket(rtcp, buffer, &size) != 0) {
            RtpRtspErrorPrint("Fail in RecvPacket. Exiting from RTCP Packet Rx thread.\n");
            break;
        }
        if (size > int32_t(sizeof buffer)) {
            // Longer than the buffer: only part of it arrived, drop it.
            RtpRtspInfoPrint("RTCP datagram of %d bytes dropped\n", size);
            continue;
        }
        if (size > 0 && AddNewPacket(rtcp, buffer, size) != 0) {
            RtpRtspErrorPrint("Fail to add new packet.Exiting from RTCP Packet Rx thread.\n");
            break;
        }
    }
    return nullptr;
}

}  // extern "C"
