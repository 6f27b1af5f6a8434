/*
 * Pins splitmix64 outputs for inputs 0 and 1, and checks that rng::next leaves the drawn value in
 * the state so draws chain. It also checks that rng::uniform stays in [0, 1) over 100000 draws
 * from one state.
 */
#include "game/random.h"

#include <gtest/gtest.h>

TEST(Random, SplitMixHashValues) {
    EXPECT_EQ(splitmix64(1), 0x910a2dec89025cc1ull);
    EXPECT_EQ(splitmix64(0), 0xe220a8397b1dcdafull);
}

TEST(Random, ChainedDrawsFromStateZero) {
    uint64_t state = 0;
    EXPECT_EQ(rng::next(state), 0xe220a8397b1dcdafull);
    EXPECT_EQ(state, 0xe220a8397b1dcdafull);  // the state is the value drawn
    EXPECT_EQ(rng::next(state), 0xa706dd2f4d197e6full);
    EXPECT_EQ(rng::next(state), 0x238275bc38fcbe91ull);

    uint64_t fresh = 0;
    // A fresh zero state gives the same first draw as above, so this is 0xe220a8397b1dcdaf mapped
    // into [0, 1).
    EXPECT_FLOAT_EQ(rng::uniform(fresh), 0.88331079f);
}

TEST(Random, UniformStaysBelowOne) {
    uint64_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        const float u = rng::uniform(state);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}
