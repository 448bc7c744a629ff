/*
 * vq3350 control node (/dev/vq3350-ioctlN, N = card index): request numbers
 * and the video standard record. The chip is identified with the standard
 * V4L2 VIDIOC_DBG_G_REGISTER request on the same node.
 */
#ifndef VQ3350_IOCTL_H
#define VQ3350_IOCTL_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <assert.h> /* static_assert in C11 */
#endif

#define VQ3350_IOCTL_NODE_PREFIX "/dev/vq3350-ioctl"

/* Request numbers as the driver defines them (used as they stand). */
#define VQ3350_IOC_SET_VIDEO_STANDARD 0x40046102u        /* torvic_ioctl_cmd */
#define VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED 0x00006103u /* no argument */

/* VIDIOC_DBG_G_REGISTER of this register answers the chip id in the low 16 bits of val. */
#define VQ3350_ID_REGISTER 0x120200u
#define VQ3350_ID_TORVIC_PLUS 0x0858u
#define VQ3350_ID_TORVIC 0x1585u
#define VQ3350_ID_TORVIC_ALTERNATE 0x1858u

#define VQ3350_LINES_NTSC 525
#define VQ3350_LINES_PAL 625

typedef struct torvic_ioctl_cmd {
    int32_t arg1; /* SET_VIDEO_STANDARD: 525 or 625 lines */
    int32_t arg2;
    int32_t ret;
} torvic_ioctl_cmd;

static_assert(sizeof(torvic_ioctl_cmd) == 12, "driver layout");
static_assert(offsetof(torvic_ioctl_cmd, ret) == 8, "driver layout");

#endif
