#pragma once

/// Least-squares polynomial fit through the normal equations.
///
/// Fits p(x) = c[0]·x^d + c[1]·x^(d-1) + … + c[d] to the n points (x[i], y[i]) with equal weights and
/// writes the d+1 coefficients, highest power first, into `coefficients`. The normal matrix AᵀA is
/// inverted by LU decomposition; when it is singular (fewer than d+1 distinct abscissae, e.g. one or two
/// points for a parabola) every coefficient is 0.
///
/// @param coefficients  output, d+1 doubles owned by the caller
/// @param x             n abscissae, read only
/// @param y             n ordinates, read only
/// @param degree        polynomial degree d, at least 0
/// @param count         number of points n, at least 1
void fitPolynomial(double* coefficients, const double* x, const double* y, int degree, int count);
