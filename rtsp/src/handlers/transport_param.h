// Reading the parameters of a SETUP request's Transport value.
#pragma once

namespace handlers {

// True when the first transport spec of `value` (the text before any ',')
// carries the parameter `name`, bare ("multicast") or with a value
// ("client_port=5000-5001"). Parameter names compare without case.
bool HasTransportParameter(const char* value, const char* name);

}  // namespace handlers
