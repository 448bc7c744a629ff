/*
 * Quelbar+ control node (/dev/quelbar-ioctl0): request numbers and the two
 * records the board's configuration travels in. Every field is 32-bit and
 * the records hold no pointers, so the layout is the same in 32- and 64-bit
 * builds; the asserts below pin it.
 */
#ifndef QUELBAR_IOCTL_CONFIG_H
#define QUELBAR_IOCTL_CONFIG_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <assert.h> /* static_assert in C11 */
#endif

#include "vq3330-types.h"

#define QUELBAR_IOCTL_NODE "/dev/quelbar-ioctl0"

/* Request numbers as the driver defines them; some direction/size bits do not
 * match the argument passed, so they are written out rather than built with _IO*. */
#define QUELBAR_IOC_SET_16CIF_MODE 0x00007000u       /* argument: the value 0 */
#define QUELBAR_IOC_SET_16CIF_CHANNELS 0x00007003u   /* int32_t[16] */
#define QUELBAR_IOC_GET_FRAME_CHANNELS 0x00007004u   /* int32_t[16] */
#define QUELBAR_IOC_INIT_EVK 0x80047005u             /* the value 0 */
#define QUELBAR_IOC_SET_PREVIEW_CHANNELS 0x80047006u /* int32_t[2] */
#define QUELBAR_IOC_GET_PREVIEW_CHANNELS 0x00007007u /* int32_t[2] */
#define QUELBAR_IOC_SET_4D1_CHANNELS 0x00007008u     /* int32_t[16] */
#define QUELBAR_IOC_GET_ALL_CONFIG 0xC004700Au       /* quelbar_all_config_arg */
#define QUELBAR_IOC_SET_ALL_CONFIG 0xC004700Bu       /* quelbar_all_config_arg */
#define QUELBAR_IOC_SET_4D1_MODE 0xC004700Cu         /* the value 0 */
#define QUELBAR_IOC_INIT_AUDIO 0xC004700Du           /* the value 0 */
#define QUELBAR_IOC_GET_VIDEO_LOST 0xC004700Eu       /* int32_t[16], 0 = video lost */
#define QUELBAR_IOC_GET_VIDEO_STANDARD 0xC004700Fu   /* int32_t[16], VQ3330_VIDEO_STANDARD */

#define QUELBAR_ALL_CONFIG_SIZE 1648
#define QUELBAR_DECODER_COUNT 16

typedef enum {
    EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE = 0,
    EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE = 1
} EVK_PROPERTIES_INTER_CONNECTION_MODE;

typedef enum {
    QUELBAR_FRAME_INTERLEAVED_PLL_DIVIDER_DEFAULT = 0,
    QUELBAR_FRAME_INTERLEAVED_PLL_DIVIDER_FOUR = 1,
    QUELBAR_FRAME_INTERLEAVED_PLL_DIVIDER_TWO = 2,
    QUELBAR_FRAME_INTERLEAVED_PLL_DIVIDER_ONE = 3
} QUELBAR_FRAME_INTERLEAVED_OUTPUT_RATE;

/* Camera routed to the D1 monitor output of each chip. */
typedef struct quelbar_d1_output_arg {
    int32_t current_video_quelbar_output_channel;
    int32_t current_video_quelbarplus_output_channel;
} quelbar_d1_output_arg;

/* Camera shown in each quarter of the tiled CIF picture. */
typedef struct quelbar_tiledcif_output_arg {
    int32_t window_left_top_channel;
    int32_t window_right_top_channel;
    int32_t window_left_bottom_channel;
    int32_t window_right_bottom_channel;
} quelbar_tiledcif_output_arg;

/* Indices: [chip 0 = Quelbar+, 1 = Quelbar][port DVP A-D][stream 0-15]. */
typedef struct quelbar_interleaved_arg {
    uint32_t interleaved_mode[2][4];            /* EVK_PROPERTIES_INTERLEAVED_MODE */
    uint32_t interleaved_channel_sel[2][4][16]; /* camera 0-15 per stream */
    uint32_t interleaved_channel_use_alt[2][4][16];
    uint32_t interleaved_video_size;     /* EVK_PROPERTIES_VIDEO_FORMAT */
    uint32_t interleaved_video_alt_size; /* EVK_PROPERTIES_VIDEO_FORMAT */
    uint32_t interleaved_hbi[4];
    uint32_t interleaved_f0_vbi[4];
    uint32_t interleaved_f1_vbi[4];
    uint32_t interleaved_alt_hbi[4];
    uint32_t interleaved_alt_f0_vbi[4];
    uint32_t interleaved_alt_f1_vbi[4];
    uint32_t interleaved_output_rate[4]; /* QUELBAR_FRAME_INTERLEAVED_OUTPUT_RATE */
    uint32_t chip_rev;
    uint32_t interleaved_pll_freq; /* MHz */
} quelbar_interleaved_arg;

typedef struct quelbar_audio_channel_arg {
    int8_t audio_volume_db[2]; /* left, right, in dB */
    int32_t audio_chip_sel;    /* 0 or 1 */
    int32_t quelbar_first_audio_channel;
    int32_t quelbar_second_audio_channel;
    int32_t quelbarplus_first_audio_channel;
    int32_t quelbarplus_second_audio_channel;
} quelbar_audio_channel_arg;

typedef struct quelbar_video_color {
    int32_t brightness;
    int32_t contrast;
    int32_t sharpness;
    int32_t saturation;
    int32_t hue;
} quelbar_video_color;

typedef struct quelbar_color_arg {
    int32_t current_video_encoder_channel;
    quelbar_video_color my_quelbar_video_color;
} quelbar_color_arg;

/* The whole board configuration, read and written in one request. */
typedef struct quelbar_all_config_arg {
    int32_t cbSize; /* the driver fills in QUELBAR_ALL_CONFIG_SIZE on every read */
    int32_t usb_trans_mode;
    int32_t quelbar_video_standard;    /* VQ3330_VIDEO_STANDARD */
    int32_t inter_connection_mode;     /* EVK_PROPERTIES_INTER_CONNECTION_MODE */
    int32_t current_video_mode_select; /* 0 D1, 1 tiled CIF, 2 interleaved, 3 16-CIF, 4 4-D1 */
    int32_t video_output0_mode;
    int32_t video_output1_mode;
    int32_t clearDDR;
    quelbar_d1_output_arg _quelbar_d1_output_arg;
    quelbar_tiledcif_output_arg _quelbar_tiledcif_output_arg;
    quelbar_interleaved_arg _quelbar_interleaved_arg;
    quelbar_audio_channel_arg _quelbar_audio_channel_arg;
    quelbar_color_arg _quelbar_color_arg[16]; /* entry n: camera n + 1 */
} quelbar_all_config_arg;

typedef struct quelbar_frame_interleave_config_arg {
    int32_t quelbar_video_standard;
    int32_t channel_select[16]; /* camera 0-15 carried by each output stream */
    int32_t preview_channel[2]; /* [0] cameras 1-8 as 0-7, [1] cameras 9-16; -1 = none */
} quelbar_frame_interleave_config_arg;

static_assert(sizeof(quelbar_d1_output_arg) == 8, "driver layout");
static_assert(sizeof(quelbar_tiledcif_output_arg) == 16, "driver layout");
static_assert(sizeof(quelbar_interleaved_arg) == 1184, "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_channel_sel) == 32, "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_channel_use_alt) == 544,
              "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_video_size) == 1056, "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_video_alt_size) == 1060,
              "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_hbi) == 1064, "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_f0_vbi) == 1080, "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_f1_vbi) == 1096, "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_alt_hbi) == 1112, "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_alt_f0_vbi) == 1128, "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_alt_f1_vbi) == 1144, "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_output_rate) == 1160, "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, chip_rev) == 1176, "driver layout");
static_assert(offsetof(quelbar_interleaved_arg, interleaved_pll_freq) == 1180, "driver layout");
static_assert(sizeof(quelbar_audio_channel_arg) == 24, "driver layout");
static_assert(offsetof(quelbar_audio_channel_arg, audio_chip_sel) == 4, "driver layout");
static_assert(offsetof(quelbar_audio_channel_arg, quelbarplus_second_audio_channel) == 20,
              "driver layout");
static_assert(sizeof(quelbar_video_color) == 20, "driver layout");
static_assert(sizeof(quelbar_color_arg) == 24, "driver layout");
static_assert(offsetof(quelbar_color_arg, my_quelbar_video_color) == 4, "driver layout");
static_assert(sizeof(quelbar_all_config_arg) == QUELBAR_ALL_CONFIG_SIZE, "driver layout");
static_assert(offsetof(quelbar_all_config_arg, usb_trans_mode) == 4, "driver layout");
static_assert(offsetof(quelbar_all_config_arg, quelbar_video_standard) == 8, "driver layout");
static_assert(offsetof(quelbar_all_config_arg, inter_connection_mode) == 12, "driver layout");
static_assert(offsetof(quelbar_all_config_arg, current_video_mode_select) == 16, "driver layout");
static_assert(offsetof(quelbar_all_config_arg, video_output0_mode) == 20, "driver layout");
static_assert(offsetof(quelbar_all_config_arg, video_output1_mode) == 24, "driver layout");
static_assert(offsetof(quelbar_all_config_arg, clearDDR) == 28, "driver layout");
static_assert(offsetof(quelbar_all_config_arg, _quelbar_d1_output_arg) == 32, "driver layout");
static_assert(offsetof(quelbar_all_config_arg, _quelbar_tiledcif_output_arg) == 40,
              "driver layout");
static_assert(offsetof(quelbar_all_config_arg, _quelbar_interleaved_arg) == 56, "driver layout");
static_assert(offsetof(quelbar_all_config_arg, _quelbar_audio_channel_arg) == 1240,
              "driver layout");
static_assert(offsetof(quelbar_all_config_arg, _quelbar_color_arg) == 1264, "driver layout");
static_assert(sizeof(quelbar_frame_interleave_config_arg) == 76, "driver layout");
static_assert(offsetof(quelbar_frame_interleave_config_arg, channel_select) == 4, "driver layout");
static_assert(offsetof(quelbar_frame_interleave_config_arg, preview_channel) == 68,
              "driver layout");

#endif
