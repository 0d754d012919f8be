// Pieces shared by the platform layer's own files and its unit tests; the
// programs use the public headers only.
#pragma once

#include <string>

#include "platform/runtime.hpp"

namespace zx {

class Console;

namespace platform_detail {

// True once SIGINT has been noticed and not yet acted on.
bool breakPending();

// The standard console when Console::standard() has made it, else null.
Console* standardConsoleIfMade();

// The text of the run-time failure report, line end included:
// "Runtime error NNN at SSSS:OOOO.\n".
std::string runtimeErrorText(int number, CodeLocation where);

}  // namespace platform_detail
}  // namespace zx
