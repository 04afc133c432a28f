#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>

#include <opencv2/core.hpp>

#include <vector>

#include "automatic/AutomaticOverlay.h"

/// The toolkit's colour of one of the overlay's colours (meniskor::autocolour: bytes read as red, green,
/// blue).
wxColour overlayColour(const cv::Scalar& colour);

/// A view drawn by the core (`rgb`: CV_8UC3, bytes read as red, green, blue) as a bitmap, with `labels`
/// written on it in the window's bold font, each on a dark box and kept inside the view.
wxBitmap overlayBitmap(const cv::Mat& rgb, const std::vector<meniskor::OverlayLabel>& labels, const wxFont& font);
