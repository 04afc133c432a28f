/*
 * Checks that the built-in defaults pass checkTuning and that a single bad value makes it fail
 * with that value's name in the reason.
 */
#include "automatic/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(Tuning, DefaultsAreWithinTheirRanges) { EXPECT_TRUE(meniskor::checkTuning(meniskor::tuning()).ok()); }

// A value outside its range, or not a number, is named in the failure.
TEST(Tuning, NamesAValueOutsideItsRange) {
    // Covers both sides of a range and NaN: 3 points lie below the least 12, 1e6 pixels above the
    // largest 200.
    const struct {
        const char* name;
        void (*change)(meniskor::Tuning&);
    } cases[] = {{"maxRmsPx", [](meniskor::Tuning& t) { t.maxRmsPx = 0.0; }},
                 {"maxErrorDeg", [](meniskor::Tuning& t) { t.maxErrorDeg = std::nan(""); }},
                 {"minOutlinePoints", [](meniskor::Tuning& t) { t.minOutlinePoints = 3; }},
                 {"besideWindowPx", [](meniskor::Tuning& t) { t.besideWindowPx = 1e6; }}};
    for (const auto& c : cases) {
        // Fresh defaults for each case: checkTuning stops at its first failure, so a bad value
        // left over could hide the next one.
        meniskor::Tuning t;
        c.change(t);
        const meniskor::Status s = meniskor::checkTuning(t);
        ASSERT_FALSE(s.ok()) << c.name;
        EXPECT_NE(s.reason().find(c.name), std::string::npos) << s.reason();
    }
}

}  // namespace
