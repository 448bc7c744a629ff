// The process-wide counts of RTSPGetAuthStats.
#pragma once

#include "rtspserver.h"

namespace guard {

void CountLockoutRefusal();
void CountLockout();
void CountFailedLogin();
void CountDeniedRequest();

RTSPAuthStats Stats();

}  // namespace guard
