// Adding media streams to a session, with the codec table that names them.
#include <cstdlib>
#include <cstring>

#include "registry/extras.h"
#include "rtspserver.h"
#include "runtime/lock.h"
#include "runtime/random.h"

namespace {

// One row ties a codec to the only codec type it may be added under, its encoding name and its
// default payload type. RTSPAddStreamToSession overrides the name for G.726 and the payload type
// for L16, because those depend on the rate and the channel count.
struct CodecEntry {
    int32_t codec;
    uint8_t codecType;
    const char* encodingName;
    int32_t payloadType;
};

// RTP payload types: static ones from RFC 3551 section 6, 96 and up dynamic.
constexpr CodecEntry kCodecs[] = {
    {CODEC_H264, CODEC_TYPE_VIDEO, "H264", 96},  {CODEC_MP4V, CODEC_TYPE_VIDEO, "MP4V-ES", 96},
    {CODEC_JPEG, CODEC_TYPE_VIDEO, "JPEG", 26},  {CODEC_PCMA, CODEC_TYPE_AUDIO, "PCMA", 8},
    {CODEC_PCMU, CODEC_TYPE_AUDIO, "PCMU", 0},   {CODEC_AAC, CODEC_TYPE_AUDIO, "mpeg4-generic", 96},
    {CODEC_G726, CODEC_TYPE_AUDIO, "G726", 100}, {CODEC_L16, CODEC_TYPE_AUDIO, "L16", 0},
    {CODEC_MP2T, CODEC_TYPE_MP2T, "MP2T", 33},   {CODEC_H265, CODEC_TYPE_VIDEO, "H265", 96},
};

// Returns a pointer into the constant table, so it stays valid and is not freed; null means the
// codec is unknown.
const CodecEntry* FindCodec(int32_t codec) {
    for (const CodecEntry& entry : kCodecs) {
        if (entry.codec == codec) return &entry;
    }
    return nullptr;
}

// Checks the codec and its parameters against the codec type; 0 or -99
// after printing why.
int32_t CheckCodecArguments(int32_t streamCodec, int32_t codecType, int32_t clockRate,
                            int32_t numberOfChannels, int32_t formatDataSize,
                            const uint8_t* formatDataPointer) {
    // The result may be null here; the audio and video cases test for that, and the MP2T case
    // compares the codec directly instead.
    const CodecEntry* entry = FindCodec(streamCodec);
    switch (codecType) {
        case CODEC_TYPE_AUDIO:
            // A known codec under the wrong type is refused like an unknown one, for example
            // CODEC_AAC passed with CODEC_TYPE_VIDEO.
            if (entry == nullptr || entry->codecType != CODEC_TYPE_AUDIO) {
                RtpRtspErrorPrint("Codec Type Not Supported\n");
                return RTSP_ERR_INVALID_ARGUMENT;
            }
            if (numberOfChannels <= 0 || clockRate <= 0) {
                RtpRtspErrorPrint("Invalid Clock Rate or Number of channels\n");
                return RTSP_ERR_INVALID_ARGUMENT;
            }
            break;
        case CODEC_TYPE_VIDEO:
            if (entry == nullptr || entry->codecType != CODEC_TYPE_VIDEO) {
                RtpRtspErrorPrint("Codec Type Not Supported\n");
                return RTSP_ERR_INVALID_ARGUMENT;
            }
            // Format data is optional for video: a null pointer with size 0 passes, but a pointer
            // with size 0 or a size without a pointer does not.
            if (clockRate < 1 || (formatDataPointer != nullptr && formatDataSize < 1) ||
                (formatDataPointer == nullptr && formatDataSize > 0)) {
                RtpRtspErrorPrint("Invalid Clock Rate or Format Data Pointer or Size.\n");
                return RTSP_ERR_INVALID_ARGUMENT;
            }
            if (numberOfChannels > 0) {
                RtpRtspErrorPrint("Number of channel is required only in case of Audio.\n");
                return RTSP_ERR_INVALID_ARGUMENT;
            }
            break;
        case CODEC_TYPE_MP2T:
            if (streamCodec != CODEC_MP2T) {
                RtpRtspErrorPrint("Codec Type Not Supported\n");
                return RTSP_ERR_INVALID_ARGUMENT;
            }
            if (clockRate < 1) {
                RtpRtspErrorPrint("Invalid Clock Rate\n");
                return RTSP_ERR_INVALID_ARGUMENT;
            }
            break;
        default:
            RtpRtspErrorPrint("Invalid CodecType.\n");
            return RTSP_ERR_INVALID_ARGUMENT;
    }
    // Format data is copied from the pointer, so a size needs a pointer and
    // a pointer needs a positive size, whatever the codec type.
    if ((formatDataPointer == nullptr && formatDataSize > 0) ||
        (formatDataPointer != nullptr && formatDataSize < 0)) {
        RtpRtspErrorPrint("Invalid Format Data Pointer or Size.\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    return 0;
}

// G.726 names its bit rate (RFC 3551 section 4.5.4); 0 for a rate it lacks.
const char* G726Name(int32_t bitRate) {
    switch (bitRate) {
        case 16000:
            return "G726-16";
        case 24000:
            return "G726-24";
        case 32000:
            return "G726-32";
        case 40000:
            return "G726-40";
        default:
            return nullptr;
    }
}

// RFC 3551 section 6: L16 is 11 in mono and 10 in stereo; other channel
// counts have no static type.
int32_t L16PayloadType(int32_t channels) {
    if (channels == 1) return 11;
    if (channels == 2) return 10;
    return 0;
}

// For a stream that is on no session's list. Its entry in StreamExtrasTable is not touched, so a
// caller that has set one erases it first. A stream without format data has a null pointer there,
// which free accepts.
void FreeStream(RTSPStream* stream) {
    free(stream->formatData);
    free(stream);
}

// Walks to the tail so that streams keep the order in which they were added. It neither locks nor
// counts; the caller holds the stream lock and raises streamCount.
void AppendStream(RTSPSession* session, RTSPStream* stream) {
    RTSPStream* last = session->streamList;
    while (last != nullptr && last->next != nullptr) last = last->next;
    stream->prev = last;
    stream->next = nullptr;
    if (last == nullptr) {
        session->streamList = stream;
    } else {
        last->next = stream;
    }
}

}  // namespace

extern "C" {

// Checks all arguments first, then builds the complete stream privately and takes the locks only
// to link it. A failure before that point therefore only has to free memory and never has to
// unlink anything.
RTSP_API int32_t RTSPAddStreamToSession(intptr_t sessionHandle, int32_t streamCodec,
                                        int32_t codecType, int32_t clockRate,
                                        int32_t numberOfChannels, int32_t formatDataSize,
                                        const uint8_t* formatDataPointer, uint16_t multicastPort) {
    RtpRtspDebugPrint(1, "\nENTER : \n\tSessionHandle = %ld\n", static_cast<long>(sessionHandle));
    if (sessionHandle == 0) {
        RtpRtspErrorPrint("Invalid RTSP session passed \n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    // The handle is the session's address. It is compared with the listed sessions without being
    // dereferenced, so this must come before the cast pointer is read below.
    if (ValidateSessionHandle(sessionHandle) != 0) {
        RtpRtspErrorPrint("Invalid RTSP session Handle passed \n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    auto* session = reinterpret_cast<RTSPSession*>(sessionHandle);
    if (ValidateServerHandle(reinterpret_cast<intptr_t>(session->server)) != 0) {
        RtpRtspErrorPrint("Invalid RTSP server handle passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    if (session->isMulticast && multicastPort == 0) {
        RtpRtspErrorPrint("Invalid multicast port passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    int32_t check = CheckCodecArguments(streamCodec, codecType, clockRate, numberOfChannels,
                                        formatDataSize, formatDataPointer);
    if (check != 0) return check;

    // Zeroed memory matters later: formatData stays null when there is none, the multicast port
    // stays 0 for unicast, and the encoding name ends in a zero byte.
    auto* stream = static_cast<RTSPStream*>(calloc(1, sizeof(RTSPStream)));
    if (stream == nullptr) {
        RtpRtspErrorPrint("Memory Allocation Failed\n");
        return RTSP_ERR_NO_MEMORY;
    }
    stream->clockRate = clockRate;
    stream->codecType = static_cast<uint8_t>(codecType);
    stream->numberOfChannels = numberOfChannels;
    stream->streamCodec = streamCodec;
    if (session->isMulticast) stream->multicastPort = multicastPort;
    // The stream keeps its own copy, so the application may release its buffer as soon as the call
    // returns.
    if (formatDataSize > 0) {
        stream->formatData = static_cast<uint8_t*>(malloc(static_cast<size_t>(formatDataSize)));
        if (stream->formatData == nullptr) {
            RtpRtspErrorPrint("Memory Allocation Failed\n");
            free(stream);
            return RTSP_ERR_NO_MEMORY;
        }
        memcpy(stream->formatData, formatDataPointer, static_cast<size_t>(formatDataSize));
        stream->formatDataSize = formatDataSize;
    }

    // Cannot be null: CheckCodecArguments let through only codecs that are in the table.
    const CodecEntry* entry = FindCodec(streamCodec);
    const char* name = entry->encodingName;
    stream->payloadType = entry->payloadType;
    if (streamCodec == CODEC_G726) {
        // For G.726 the clock rate argument carries the bit rate: 32000 gives "G726-32", while
        // 8000 gives null and the stream is refused.
        name = G726Name(clockRate);
        if (name == nullptr) {
            RtpRtspErrorPrint("RTSP BitRate not Supported \n");
            FreeStream(stream);
            return -1;
        }
    } else if (streamCodec == CODEC_L16) {
        stream->payloadType = L16PayloadType(numberOfChannels);
    }
    // Copies at most one byte less than the field holds, leaving the last zero from calloc as the
    // terminator.
    strncpy(stream->encodingName, name, sizeof stream->encodingName - 1);

    // Each stream starts its sequence numbers and time stamps at random
    // (RFC 3550 section 5.1), so that no viewer can predict them.
    runtime::RandomSource& random = runtime::SecureRandom();
    // Stored before the stream is linked, so that whoever finds it on the list also finds its
    // random start; without an entry the table would answer with zeros.
    registry::StreamExtrasTable().Set(stream, {random.Next<uint16_t>(), random.Next<uint32_t>()});

    runtime::MutexHold sessions(&session->server->sessionListLock, runtime::LockRank::kSessionList);
    if (!sessions.locked()) {
        RtpRtspErrorPrint("RTSP SessionList Lock Failed \n");
        // The table is keyed by address, so the entry goes before the memory does; otherwise a
        // later stream allocated at the same address would inherit it.
        registry::StreamExtrasTable().Erase(stream);
        FreeStream(stream);
        return RTSP_ERR_LOCK;
    }
    {
        // The sender reports walk the list under the stream lock alone.
        runtime::MutexHold streams(&session->streamLock, runtime::LockRank::kStreamList);
        // Link and count change under one hold of the stream lock, so a reader that takes it sees
        // them agree.
        AppendStream(session, stream);
        session->streamCount += 1;
    }
    // Released by hand so that a failure can be reported. The stream is already in the session by
    // then and stays there, even though the call returns an error.
    if (!sessions.release()) {
        RtpRtspErrorPrint("Unlocking RTSP Session List Lock Failed\n");
        return RTSP_ERR_UNLOCK;
    }
    RtpRtspInfoPrint("'%s' Stream Added Successfully\n", stream->encodingName);
    return 0;
}

}  // extern "C"
