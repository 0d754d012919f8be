// The code location of reelcut's run-time failure report, which only running
// out of memory reaches.
#include <gtest/gtest.h>

#include "platform/errors.hpp"
#include "platform/internal.hpp"
#include "reelcut/locations.hpp"

namespace zx {
namespace {

TEST(ReelcutLocations, OutOfMemoryReport) {
  EXPECT_EQ(platform_detail::runtimeErrorText(kDosOutOfMemory, kAtNoMemory),
            "Runtime error 203 at 0000:0A3C.\n");
}

}  // namespace
}  // namespace zx
