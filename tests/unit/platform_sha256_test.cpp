// The SHA-256 service on the host; the same cases run under Wine.
#include <gtest/gtest.h>

#include "../common/sha256_cases.h"

namespace {

TEST(Sha256, GivesTheDigestsOfTheStandardExamples) { EXPECT_EQ(CheckSha256Vectors(), ""); }

}  // namespace
