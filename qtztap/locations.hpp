// Where each failing statement of qtztap stands, as the run-time failure
// report shows it ("Runtime error NNN at SSSS:OOOO."): fixed values, one for
// each statement, that users and their scripts may have noted down.
#pragma once

#include "platform/runtime.hpp"
#include "qtztap/convert_block.hpp"

namespace zx {

inline constexpr CodeLocation kAtCreateTarget{0x0001, 0x0052};
inline constexpr CodeLocation kAtSourceSize{0x0001, 0x0074};
inline constexpr CodeLocation kAtCloseTarget{0x0001, 0x0113};
inline constexpr CodeLocation kAtCloseSource{0x0001, 0x0127};
inline constexpr CodeLocation kAtNoMemory{0x0001, 0x0008};

// Returns the location of the block conversion step `step`.
constexpr CodeLocation locationOf(BlockStep step) {
  switch (step) {
    case BlockStep::ReadLength:
      return {0x0002, 0x0015};
    case BlockStep::WriteBlockLength:
      return {0x0002, 0x0031};
    case BlockStep::ReadFlag:
      return {0x0002, 0x003E};
    case BlockStep::WriteFlag:
      return {0x0002, 0x0049};
    case BlockStep::ReadData:
      return {0x0002, 0x0066};
    case BlockStep::WriteData:
      return {0x0002, 0x007D};
    case BlockStep::ReadTrailer:
      return {0x0002, 0x0095};
    case BlockStep::WriteChecksum:
    case BlockStep::TooLong:  // not a file failure; never reported here
      break;
  }
  return {0x0002, 0x00A8};
}

}  // namespace zx
