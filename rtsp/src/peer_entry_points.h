// Entry points that other parts of the library provide: the connection
// and method handling, and the RTSP-over-HTTP tunnel. They are referenced
// weakly so that the registry and message code build and run on their own
// while a part is not compiled in; callers check for null and refuse
// cleanly (a server cannot start, a method is not implemented).
#pragma once

#include "rtspserver.h"

#pragma weak RTSPServerThreadFunc
#pragma weak RTSPConnectionDestroy
#pragma weak RTSPOptionHandle
#pragma weak RTSPDescribeHandle
#pragma weak RTSPSetupHandle
#pragma weak RTSPPlayHandle
#pragma weak RTSPPauseHandle
#pragma weak RTSPTeardownHandle
#pragma weak RTSPOverHTTPServerStart
#pragma weak HTTPGetHandle
