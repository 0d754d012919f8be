// The programs of the build that this test binary runs, as its zx_add_test
// lists them under PROGRAMS (compiled into each test binary on its own).
#include "tests/support/run.hpp"

namespace zx::test {

const char* declaredPrograms() {
  return ZXCONV_TEST_PROGRAMS;
}

}  // namespace zx::test
