// The exported setting of the viewers' outgoing queues.
#include "delivery/out_queue.h"

// Refuses a negative byte limit or stall timeout before anything changes, and passes every other
// pair, zeros included, on to delivery::SetQueueLimits.
extern "C" RTSP_API int32_t RTSPServerSetQueueLimits(int32_t outQueueBytes,
                                                     int32_t stallTimeoutMs) {
    if (outQueueBytes < 0 || stallTimeoutMs < 0) {
        RtpRtspErrorPrint("Invalid input arguments\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    delivery::SetQueueLimits(outQueueBytes, stallTimeoutMs);
    return 0;
}
