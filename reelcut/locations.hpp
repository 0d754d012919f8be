// Where reelcut's failing statement stands, as the run-time failure report
// shows it ("Runtime error 203 at 0000:0A3C." when memory runs out).
#pragma once

#include "platform/runtime.hpp"

namespace zx {

inline constexpr CodeLocation kAtNoMemory{0x0000, 0x0A3C};

}  // namespace zx
