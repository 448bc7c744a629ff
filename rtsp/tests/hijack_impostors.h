/* The count of calls that reached hijack_impostors.c. */
#ifndef HIJACK_IMPOSTORS_H
#define HIJACK_IMPOSTORS_H

#ifdef __cplusplus
extern "C" {
#endif

/* What every impostor that returns a status gives back. */
enum { kImpostorResult = 4242 };

int ImpostorCalls(void);
const char* FirstImpostorCalled(void);
void ResetImpostors(void);

#ifdef __cplusplus
}
#endif

#endif
