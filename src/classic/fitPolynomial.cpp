#include "classic/fitPolynomial.h"

#include <opencv2/core.hpp>

void fitPolynomial(double* coefficients, const double* x, const double* y, int degree, int count) {
    const int columns = degree + 1;
    // Y wraps the caller's array without copying; nothing below writes to it.
    const cv::Mat Y(count, 1, CV_64FC1, const_cast<double*>(y));

    cv::Mat A(count, columns, CV_64FC1);
    for (int i = 0; i < count; ++i) {
        double* row = A.ptr<double>(i);
        double power = 1.0;
        for (int j = degree; j >= 0; --j) {
            row[j] = power;
            power *= x[i];
        }
    }

    cv::Mat At;
    cv::transpose(A, At);
    const cv::Mat N = At * A;
    cv::Mat Ninv;
    // A singular N gives the zero matrix and so all-zero coefficients.
    cv::invert(N, Ninv, cv::DECOMP_LU);
    const cv::Mat T = Ninv * At;
    const cv::Mat C = T * Y;
    for (int k = 0; k < columns; ++k) coefficients[k] = C.at<double>(k, 0);
}
