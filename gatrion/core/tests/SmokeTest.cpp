/*
 * Checks that a default-constructed CCertifyHarness reports itself valid.
 */
#include <gtest/gtest.h>

#include "gatrion/CertifyHarness.h"

TEST(Smoke, Builds) { gatrion::CCertifyHarness h; EXPECT_TRUE(h.Valid()); }
