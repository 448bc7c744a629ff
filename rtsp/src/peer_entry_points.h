// The RTSP-over-HTTP tunnel is a separate part of the library. Its entry
// points are referenced weakly so that the rest builds and runs without
// it; callers check for null and refuse cleanly (a server with an HTTP
// port cannot start, a tunnel GET is answered as not implemented).
#pragma once

#include "rtspserver.h"

#pragma weak RTSPOverHTTPServerStart
#pragma weak HTTPGetHandle
