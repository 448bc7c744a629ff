/*
 * vidtools.h: the C interface of the vidtools plug-in, for code in the host
 * process that drives the capture cards without going through Lua.
 *
 * Every function returns 0 on success and 1 on failure and prints its
 * messages on standard output. Cards are numbered 0 to 3; each card has
 * eight video inputs (called ports in the messages), 0 to 7.
 */
#ifndef VIDTOOLS_H
#define VIDTOOLS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VIDTOOLS_EXPORT __attribute__((visibility("default")))
#else
#define VIDTOOLS_EXPORT
#endif

/* Input signal states passed to a detection callback. */
#define VIDTOOLS_SIGNAL_UNKNOWN (-1)
#define VIDTOOLS_SIGNAL_ABSENT 0
#define VIDTOOLS_SIGNAL_PRESENT 1

/*
 * Called on the card's detection thread whenever an input's signal state
 * changes (and once per input on the first cycle, from VIDTOOLS_SIGNAL_UNKNOWN).
 * The result is ignored.
 */
typedef int32_t (*VidDetectCallback)(int32_t card, int32_t port, int32_t oldState,
                                     int32_t newState);

/* Prints "Video Detect: Card %d Port %d : PLUGGED IN" or "... : UNPLUGGED". */
VIDTOOLS_EXPORT int32_t DefaultVidDetectCallback(int32_t card, int32_t port, int32_t oldState,
                                                 int32_t newState);

/* Resets the per-card state: no port node open, default callback. */
VIDTOOLS_EXPORT int32_t VidTools_Init(void);
VIDTOOLS_EXPORT int32_t VidTools_RegisterVidDetectCallback(int32_t card,
                                                           VidDetectCallback callback);

/* isPal nonzero selects "PAL", zero "NTSC". */
VIDTOOLS_EXPORT int32_t VidTools_SetVideoStandard(int32_t card, int32_t isPal);

/*
 * Reads the detected format of each input into fmt (0 = NTSC, 1 = other,
 * i.e. PAL) and its signal state into sync (1 = signal, 0 = none). Entries
 * that could not be read are left as they were and the call returns 1.
 */
VIDTOOLS_EXPORT int32_t VidTools_GetVideoStatus(int32_t card, int32_t sync[8], int32_t fmt[8]);

/* Line lock of camera channel 0 to 7 on (enable nonzero) or off. */
VIDTOOLS_EXPORT int32_t VidTools_SetLinelockCamera(int32_t card, int32_t enable, uint32_t channel);

/* isD1 nonzero routes channel (0 to 7) to the D1 bypass; zero selects 8-CIF. */
VIDTOOLS_EXPORT int32_t VidTools_ConfigBypassChannel(int32_t card, int32_t isD1, uint32_t channel);

/*
 * Starts the card's detection thread, polling every freq seconds. When it
 * already runs, the running thread is kept and the call succeeds.
 */
VIDTOOLS_EXPORT int32_t VidTools_StartVidDetect(int32_t card, int32_t freq);

/* Stops the card's detection thread and waits for it; at once when none runs. */
VIDTOOLS_EXPORT int32_t VidTools_StopVidDetect(int32_t card);

/* Plug-in entry points looked up by the Lua shell host. */
VIDTOOLS_EXPORT int32_t VidTools_Main(void);
VIDTOOLS_EXPORT int32_t VidTools_Shutdown(void);
VIDTOOLS_EXPORT int32_t __plugin_main(void);
VIDTOOLS_EXPORT int32_t __plugin_shutdown(void);
VIDTOOLS_EXPORT extern const char* __version__;

#ifdef __cplusplus
}
#endif

#endif /* VIDTOOLS_H */
