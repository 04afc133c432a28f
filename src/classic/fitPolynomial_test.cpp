/*
 * Checks the polynomial fit against known coefficients for parabolas, lines and a cubic, including
 * point sets too small to determine the curve. FitCase holds the points and expected result of one
 * parabola fit and is run through the parameterised test; a separate test covers degrees 1 and 3.
 */
#include "classic/fitPolynomial.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct FitCase {
    const char* name;
    std::vector<double> x, y;
    double a, b, c;  // expected, highest power first
};

class FitPolynomialTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPolynomialTest, GivesTheLeastSquaresParabolaAndLeavesItsInputs) {
    const FitCase& fit = GetParam();
    // The fit works on these copies, so fit.x and fit.y remain the reference for the check that
    // the inputs are unchanged.
    const std::vector<double> x = fit.x, y = fit.y;
    // Starting at 99 exposes a coefficient that is never written, which matters most where 0 is
    // expected.
    double coefficients[3] = {99, 99, 99};
    fitPolynomial(coefficients, x.data(), y.data(), 2, static_cast<int>(x.size()));
    EXPECT_NEAR(coefficients[0], fit.a, 1e-9);
    EXPECT_NEAR(coefficients[1], fit.b, 1e-9);
    EXPECT_NEAR(coefficients[2], fit.c, 1e-9);
    EXPECT_EQ(x, fit.x);
    EXPECT_EQ(y, fit.y);
}

std::vector<double> range(int n) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
}

// The overdetermined fit passes through 0.05, 0.85, 4.15 and 9.95. Its residuals -0.05, 0.15,
// -0.15 and 0.05 sum to 0, also when weighted by x or x², as least squares requires.
INSTANTIATE_TEST_SUITE_P(Cases, FitPolynomialTest,
                         ::testing::Values(FitCase{"exact", {0, 1, 2}, {1, 0, 3}, 2, -3, 1},
                                           FitCase{"overdetermined", {0, 1, 2, 3}, {0, 1, 4, 10}, 1.25, -0.45, 0.05},
                                           FitCase{"square", range(5), {0, 1, 4, 9, 16}, 1, 0, 0},
                                           FitCase{"line", range(10), {0, 5, 10, 15, 20, 25, 30, 35, 40, 45}, 0, 5, 0},
                                           // Fewer points than coefficients: the normal matrix is singular.
                                           FitCase{"two points", {0, 1}, {3, 7}, 0, 0, 0},
                                           FitCase{"one point", {0}, {42}, 0, 0, 0},
                                           FitCase{"one point away from 0", {5}, {-3}, 0, 0, 0}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest does not accept spaces in the names of parameterised
                             // tests.
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST(FitPolynomial, OtherDegreesKeepTheHighestPowerFirst) {
    const double x[] = {0, 1, 2, 3};
    const double y[] = {1, 3, 5, 7};  // 2x + 1
    double line[2];
    fitPolynomial(line, x, y, 1, 4);
    EXPECT_NEAR(line[0], 2.0, 1e-12);
    EXPECT_NEAR(line[1], 1.0, 1e-12);
    const double cube[] = {0, 1, 8, 27};
    double cubic[4];
    fitPolynomial(cubic, x, cube, 3, 4);
    EXPECT_NEAR(cubic[0], 1.0, 1e-9);
    EXPECT_NEAR(cubic[1], 0.0, 1e-9);
    EXPECT_NEAR(cubic[2], 0.0, 1e-9);
    EXPECT_NEAR(cubic[3], 0.0, 1e-9);
}

}  // namespace
