// Every test starts from a clean test platform: no calls recorded, no faults,
// no drives, registry values or lead bytes left by another test.
#include <gtest/gtest.h>

#include "platform_fake/call_log.h"
#include "program_state.h"

namespace {

class ResetPlatform : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    HostResetPlatform();
    ResetProgramState();
  }
};

const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ResetPlatform);
  return true;
}();

}  // namespace
