#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

#include "classic/RowScan.h"

/// Draws one side's profile plot at `size` (both sides at least 1 pixel) with the toolkit's memory
/// device context: a white background, a blue dot with a black outline, 8 pixels across, on every
/// traced point, and the fitted curve in red over them. Positions come from meniskor::makeProfilePlot.
wxBitmap drawProfilePlot(const meniskor::SideMeasurement& side, const wxSize& size);
