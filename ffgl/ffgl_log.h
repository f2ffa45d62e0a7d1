// Messages to the host go only through the callback it registered with SetLogCallback.
#pragma once

#include "ffgl/ffgl_abi.h"

namespace ffgl {
void setLogCallback(FFLogCallback callback);
void log(const char* message);
}  // namespace ffgl
