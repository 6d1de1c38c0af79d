// Helpers shared by the ID tests: cheap Argon2 costs, so that a protected ID does not take seconds to
// make, and a fresh unlocked ID.
#pragma once

#include "core/Identity.h"

#include <string>

#include <gtest/gtest.h>

// Allowed by the bounds and fast: 64 KiB, one pass, one lane.
inline const Argon2Params kCheapArgon2{64, 1, 1};

inline Identity NewIdentity(const std::string& name)
{
    Identity identity;
    std::string error;
    EXPECT_TRUE(Identity::create(name, identity, error)) << error;
    return identity;
}
