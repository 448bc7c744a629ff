/*
 * vidtools-ioctl.h: the capture driver's interface as the vidtools plug-in
 * uses it. Plain C, shared by the plug-in and by anything that answers its
 * requests (a driver or a stand-in for one).
 *
 * Nodes of card c (0 to 3), all named "/dev/video%d" and opened O_RDWR:
 *   control node       8*c          private requests below, opened and
 *                                   closed around each request
 *   port node p (0-3)  8*c + 3 + p  VIDIOC_ENUMINPUT with index 0 and 1,
 *                                   i.e. card inputs 2p and 2p+1
 */
#ifndef VIDTOOLS_IOCTL_H
#define VIDTOOLS_IOCTL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VIDTOOLS_NODE_FORMAT "/dev/video%d"
#define VIDTOOLS_MAX_CARDS 4       /* cards 0 to 3 */
#define VIDTOOLS_PORTS_PER_CARD 4  /* port nodes per card */
#define VIDTOOLS_INPUTS_PER_CARD 8 /* two V4L2 inputs per port node */

/* Node numbers of card c, to be formatted with VIDTOOLS_NODE_FORMAT. */
#define VIDTOOLS_CONTROL_NODE(c) (8 * (c))
#define VIDTOOLS_PORT_NODE(c, p) (8 * (c) + 3 + (p))

/* Private requests: plain numbers, no direction or size bits encoded. */
#define VT_IOC_SET_STANDARD 800         /* standardName, command */
#define VT_IOC_SET_BYPASS 900           /* bypassMode, channel, command */
#define VT_IOC_SET_LINELOCK 930         /* channel, command, enable */
#define VT_IOC_GET_INPUT_STANDARDS 1001 /* channel (0), command; fills inputStandard */

/* V4L2 standard bit that marks an input as NTSC (V4L2_STD_NTSC_M). */
#define VIDTOOLS_STD_NTSC_M 0x00001000ULL

/*
 * The record passed by address with every private request. The sender
 * zero-fills it and sets only the fields its request names. 96 bytes on
 * 32-bit x86; a 64-bit build uses the natural layout of the same
 * declaration (the pointer widens), as a driver's compat layer would.
 */
typedef struct VidToolsIoctlArg {
    const char* standardName; /* "NTSC" or "PAL" (800) */
    int32_t bypassMode;       /* 1 = D1 bypass, 0 = 8-CIF bypass (900) */
    int32_t channel;          /* camera 0 to 7 (900, 930); 0 for 1001 */
    int32_t reserved0;
    int32_t command; /* the request number again */
    int32_t reserved1[2];
    int32_t enable;            /* line lock on (nonzero) or off (930) */
    uint64_t inputStandard[8]; /* v4l2_std_id per input, filled by 1001 */
} VidToolsIoctlArg;

#ifdef __i386__
#ifdef __cplusplus
#define VIDTOOLS_STATIC_ASSERT static_assert
#else
#define VIDTOOLS_STATIC_ASSERT _Static_assert
#endif
VIDTOOLS_STATIC_ASSERT(sizeof(VidToolsIoctlArg) == 96, "VidToolsIoctlArg size");
VIDTOOLS_STATIC_ASSERT(offsetof(VidToolsIoctlArg, standardName) == 0, "standardName");
VIDTOOLS_STATIC_ASSERT(offsetof(VidToolsIoctlArg, bypassMode) == 4, "bypassMode");
VIDTOOLS_STATIC_ASSERT(offsetof(VidToolsIoctlArg, channel) == 8, "channel");
VIDTOOLS_STATIC_ASSERT(offsetof(VidToolsIoctlArg, reserved0) == 12, "reserved0");
VIDTOOLS_STATIC_ASSERT(offsetof(VidToolsIoctlArg, command) == 16, "command");
VIDTOOLS_STATIC_ASSERT(offsetof(VidToolsIoctlArg, reserved1) == 20, "reserved1");
VIDTOOLS_STATIC_ASSERT(offsetof(VidToolsIoctlArg, enable) == 28, "enable");
VIDTOOLS_STATIC_ASSERT(offsetof(VidToolsIoctlArg, inputStandard) == 32, "inputStandard");
#undef VIDTOOLS_STATIC_ASSERT
#endif

#ifdef __cplusplus
}
#endif

#endif /* VIDTOOLS_IOCTL_H */
