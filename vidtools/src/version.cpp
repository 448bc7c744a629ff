/*
 * Defines the global pointer __version__, set to a constant string.
 */
#include "vidtools.h"

const char* __version__ = "rexported";
