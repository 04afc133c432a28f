#pragma once

namespace meniskor {

/// Columns next to each border that the row scan leaves out: the left scan starts at this column, the
/// right scan at this many columns before the right border. The renderer keeps a drop's widest point
/// inside them (sceneThatFits), so that both methods can measure the drops it draws.
constexpr int kScanMargin = 50;

}  // namespace meniskor
