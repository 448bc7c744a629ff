/*
 * vq3310 control node (/dev/vq3310-ioctlN, N = card index + 1): request
 * numbers and the record every request takes.
 */
#ifndef VQ3310_IOCTL_H
#define VQ3310_IOCTL_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <assert.h> /* static_assert in C11 */
#endif

#define VQ3310_IOCTL_NODE_FORMAT "/dev/vq3310-ioctl%d"

/* Request numbers as the driver defines them (used as they stand). */
#define VQ3310_IOC_SET_CIF_PASSTHRU 0x40046806u
#define VQ3310_IOC_SET_D1_PASSTHRU 0x40046807u
#define VQ3310_IOC_READ_REGISTER 0x4004680Cu

/* The identification register and what it holds on each board family. */
#define VQ3310_ID_REGISTER 0x5002Cu
#define VQ3310_ID_DRISSA_EVK 0x092014F1u
#define VQ3310_ID_DRISSA_WUMBEL 0x092114F1u

/* Argument of every vq3310 request; the caller zero-fills it. */
typedef struct vq3310_user_struct {
    int32_t is_ntsc;
    int32_t pixel_format;
    int32_t channel_select;
    int32_t register_address;
    int32_t register_value;
    char* filename; /* always null from the program */
    int32_t ret;    /* READ_REGISTER: the register's contents */
} vq3310_user_struct;

#ifdef __i386__
static_assert(sizeof(vq3310_user_struct) == 28, "driver layout");
static_assert(offsetof(vq3310_user_struct, channel_select) == 8, "driver layout");
static_assert(offsetof(vq3310_user_struct, register_address) == 12, "driver layout");
static_assert(offsetof(vq3310_user_struct, register_value) == 16, "driver layout");
static_assert(offsetof(vq3310_user_struct, filename) == 20, "driver layout");
static_assert(offsetof(vq3310_user_struct, ret) == 24, "driver layout");
#endif

#endif
