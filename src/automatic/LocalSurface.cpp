#include "automatic/LocalSurface.h"
#include "automatic/Tuning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "automatic/MirrorSurface.h"
#include "automatic/SubpixelOutline.h"
#include "core/Numeric.h"

namespace meniskor {

namespace {

struct ColumnEdge {
    double x = 0.0;       ///< distance from the contact's column, pixels, positive to the right
    double height = 0.0;  ///< of the edge above the line, pixels
};

/// The straight line through most of the points (within `tolerance`), by trying every pair and fitting
/// the largest agreeing set: {height at x = 0, slope, agreeing points}.
struct EdgeLine {
    double height = 0.0, slope = 0.0;
    int count = 0;
};

EdgeLine robustLine(const std::vector<ColumnEdge>& edges, double tolerance) {
    EdgeLine best;
    std::vector<bool> bestIn;
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size(); ++j) {
            if (std::abs(edges[j].x - edges[i].x) < 2.0) continue;
            const double slope = (edges[j].height - edges[i].height) / (edges[j].x - edges[i].x);
            const double height = edges[i].height - slope * edges[i].x;
            std::vector<bool> in(edges.size());
            int count = 0;
            for (size_t k = 0; k < edges.size(); ++k)
                count += (in[k] = std::abs(edges[k].height - (height + slope * edges[k].x)) <= tolerance);
            if (count > best.count) best = {height, slope, count}, bestIn = in;
        }
    if (best.count < 2) return best;
    // Least squares through the agreeing points.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t k = 0; k < edges.size(); ++k) {
        if (!bestIn[k]) continue;
        n += 1, sx += edges[k].x, sy += edges[k].height;
        sxx += edges[k].x * edges[k].x, sxy += edges[k].x * edges[k].height;
    }
    const double det = n * sxx - sx * sx;
    if (std::abs(det) > 1e-9) {
        best.slope = (n * sxy - sx * sy) / det;
        best.height = (sy - best.slope * sx) / n;
    }
    return best;
}

}  // namespace

std::optional<SubstrateBeside> substrateBeside(const FrameWork& w, const SurfaceLine& line, cv::Point2d contact,
                                               bool leftEnd) {
    const double window = tuning().besideWindowPx, spreadLimit = tuning().besideSpreadPx;
    const double first = 3.0 + 2.0 * w.blurPx;
    // Column by column outwards: the drop's own foot first where the contact lies further out than
    // thought (its edge falling outwards), then the substrate: the first run of columns whose edges stay
    // at one height is taken. A block or a step further out comes after it; a column without an edge
    // (inside a block) ends a run.
    std::vector<ColumnEdge> shared, run;
    for (double d = first; d <= first + 40.0 && shared.empty(); d += 1.0) {
        const int col = static_cast<int>(std::floor(contact.x + (leftEnd ? -d : d)));
        if (col < 0 || col >= w.grey.cols) break;
        const double x = col + 0.5;
        const double lineRow = surfaceRowAt(line, x);
        const int top = std::max(2, static_cast<int>(std::floor(lineRow - window)));
        const int bottom = std::min(w.grey.rows - 3, static_cast<int>(std::ceil(lineRow + window)));
        double nearest = 1e9, edgeRow = 0.0;
        for (int r = top; r <= bottom; ++r) {
            const double threshold = w.halfAt(x, r + 0.5);
            auto g = [&](int row) { return static_cast<double>(w.grey.at<uchar>(row, col)); };
            // Background above, the substrate's dark below: two pixels of each.
            if (!(g(r - 2) >= threshold && g(r - 1) >= threshold && g(r) < threshold && g(r + 1) < threshold &&
                  g(r + 2) < threshold))
                continue;
            const double y = r - 0.5 + (g(r - 1) - threshold) / std::max(1e-9, g(r - 1) - g(r));
            if (std::abs(y - lineRow) < std::abs(nearest)) nearest = y - lineRow, edgeRow = y;
        }
        if (nearest > 1e8) {
            run.clear();
            continue;
        }
        const ColumnEdge e{x - contact.x, heightAboveSurface(line, {x, edgeRow})};
        run.push_back(e);
        // The run from its first column: all within 0.75 pixels of each other. Once six agree, it goes on
        // while the next columns agree too, up to twelve.
        const auto spread = [](const std::vector<ColumnEdge>& edges) {
            double low = 1e300, high = -1e300;
            for (const ColumnEdge& f : edges) low = std::min(low, f.height), high = std::max(high, f.height);
            return high - low;
        };
        if (run.size() > 6 && spread(run) > spreadLimit) {
            run.pop_back();
            shared = run;
            break;
        }
        while (run.size() > 1 && run.size() <= 6 && spread(run) > spreadLimit) run.erase(run.begin());
        if (run.size() >= 12) shared = run;
    }
    if (shared.empty() && run.size() >= 6) shared = run;
    if (shared.size() < 6) return std::nullopt;
    SubstrateBeside out;
    out.columns = static_cast<int>(shared.size());
    if (shared.size() >= 10) {
        // Enough columns for a slope: the edge carried on to the contact's column.
        const EdgeLine fitted = robustLine(shared, 0.75);
        out.slope = fitted.slope;
        out.height = fitted.height;
        out.sloped = true;
    } else {
        std::vector<double> heights;
        for (const ColumnEdge& e : shared) heights.push_back(e.height);
        out.height = median(heights);
    }
    return out;
}

std::optional<SurfaceLine> surfaceAtContacts(const FrameWork& w, const SurfaceLine& line,
                                             const cv::Point2d contacts[2]) {
    std::optional<SubstrateBeside> beside[2];
    cv::Point2d ends[2];
    const cv::Point2d up = surfaceUp(line);
    for (int s = 0; s < 2; ++s) {
        beside[s] = substrateBeside(w, line, contacts[s], s == 0);
        if (!beside[s]) return std::nullopt;
        const cv::Point2d foot = contacts[s] - heightAboveSurface(line, contacts[s]) * up;
        ends[s] = foot + beside[s]->height * up;
    }
    if (std::max(std::abs(beside[0]->height), std::abs(beside[1]->height)) < tuning().besideMinMovePx)
        return std::nullopt;
    // Higher on both sides: a flat drop's thin ends reach further than the outline showed (or the drop
    // stands on a raised block, which the fit's residual then flags). A side level with the line (its
    // edge's noise) is not higher: the other side's edge then places the line.
    const double higher = tuning().besideBothHigherPx;
    if (beside[0]->height > higher && beside[1]->height > higher) return std::nullopt;
    const double run = ends[1].x - ends[0].x;
    if (run < 4.0) return std::nullopt;
    // Each side's edge runs about as the line through the ends (within 6 degrees: a dozen columns say
    // little more about the slope).
    const double through = (beside[1]->height - beside[0]->height) / run;
    const double agree = std::tan(6.0 * kDegree);
    for (int s = 0; s < 2; ++s)
        if (beside[s]->sloped && std::abs(beside[s]->slope - through) > agree) return std::nullopt;
    const SurfaceLine out{ends[0], ends[1]};
    if (!isUsable(out)) return std::nullopt;
    return out;
}

namespace {

/// Where, above a dark face's edge, the blob's inside turns from the lighter mirror image to the drop's
/// own level, in the columns `x` - 1 to `x` + 1: the height above the edge, or nothing where the inside is
/// at the drop's level down to the edge's blur (`blurPx`) or shows no level of its own clear of the blur.
std::optional<double> lighterImageTop(const FrameWork& w, const SurfaceLine& edge, double x, double highest,
                                      double blurPx) {
    constexpr double kStep = 0.5;
    const cv::Point2d up = surfaceUp(edge);
    const cv::Point2d foot(x, surfaceRowAt(edge, x));
    std::vector<double> profile;
    for (double h = 0.0; h <= highest + 10.0; h += kStep) {
        double sum = 0.0;
        for (int dx = -1; dx <= 1; ++dx) {
            const cv::Point2d p = foot + cv::Point2d(dx, 0.0) + h * up;
            sum += sampleGrey(w.grey, p.x, p.y);
        }
        profile.push_back(sum / 3.0);
    }
    // The drop's own level well above any band.
    std::vector<double> above(profile.begin() + static_cast<long>(highest / kStep), profile.end());
    const double drop = median(above);
    const double contrast = w.contrastAt(x, foot.y - highest);
    const double minStep = std::max(8.0, 0.04 * contrast);
    // Upwards from the edge's blur: the lighter run, then the first height back at the drop's level.
    const size_t first = static_cast<size_t>(std::ceil((1.0 + 2.0 * blurPx) / kStep));
    std::vector<double> lighter;
    size_t i = first;
    for (; i < profile.size() && profile[i] > drop + 0.5 * minStep; ++i) lighter.push_back(profile[i]);
    if (lighter.size() < 4 || i >= profile.size()) return std::nullopt;
    // The image's level away from the blur of the run's two ends (a median over a run hardly taller than the
    // blur lies between the image's level and the drop's, and so does the halfway level below). A run that
    // ends (a blur above the band's top) less than five blurs above the edge shows no level of its own: no
    // height in it lies two blurs clear of both steps, and even its lightest grey lies between the two levels.
    if (static_cast<double>(i) * kStep < 5.0 * blurPx) return std::nullopt;
    const size_t trim = static_cast<size_t>(std::ceil(2.0 * blurPx / kStep));
    const double image = lighter.size() >= 4 + 2 * trim
                             ? median(std::vector<double>(lighter.begin() + static_cast<long>(trim),
                                                          lighter.end() - static_cast<long>(trim)))
                             : *std::max_element(lighter.begin(), lighter.end());
    // A mirror image is lighter than the drop but dark against the background (under a steep drop's
    // overhang the column shows the background itself).
    if (image - drop < minStep || image - drop > 0.5 * contrast) return std::nullopt;
    // Where the profile crosses halfway between the image's level and the drop's.
    const double half = 0.5 * (image + drop);
    for (size_t k = first; k + 1 < profile.size(); ++k)
        if (profile[k] >= half && profile[k + 1] < half)
            return kStep * (k + (profile[k] - half) / std::max(1e-9, profile[k] - profile[k + 1]));
    return std::nullopt;
}

/// The levels of a grey profile for given blurred steps (each sample's share above the step, 0 to 1): the
/// face below the lower step, the mirror image between the steps, the drop above the upper one. With one
/// step (`twoSteps` false) the image is the face.
struct StepFit {
    double rss = std::numeric_limits<double>::infinity();  ///< squared residuals, grey levels squared
    double face = 0.0, image = 0.0, drop = 0.0;
    double lower = 0.0, upper = 0.0, sigma = 0.0;  ///< the steps' heights above the edge and their blur, pixels
};

/// The sums over a grey profile's samples that its levels' least squares need, for a lower and an upper
/// step (`l`, `u`: each sample's share above the step; `g` its grey).
struct StepSums {
    double n = 0.0, l = 0.0, u = 0.0, ll = 0.0, lu = 0.0, uu = 0.0, g = 0.0, gl = 0.0, gu = 0.0, gg = 0.0;
};

StepSums sumsOf(const std::vector<double>& grey, const std::vector<double>& lower, const std::vector<double>& upper) {
    StepSums s;
    for (size_t i = 0; i < grey.size(); ++i) {
        s.n += 1.0, s.l += lower[i], s.u += upper[i];
        s.ll += lower[i] * lower[i], s.lu += lower[i] * upper[i], s.uu += upper[i] * upper[i];
        s.g += grey[i], s.gl += grey[i] * lower[i], s.gu += grey[i] * upper[i], s.gg += grey[i] * grey[i];
    }
    return s;
}

StepFit fitLevels(const StepSums& s, bool twoSteps) {
    // The design's columns: face (1 - lower), image (lower - upper), drop (upper); with one step, the
    // upper alone and no image.
    cv::Matx33d normal;
    cv::Vec3d right;
    if (twoSteps) {
        const double n01 = s.l - s.u - s.ll + s.lu, n02 = s.u - s.lu, n12 = s.lu - s.uu;
        normal = cv::Matx33d(s.n - 2.0 * s.l + s.ll, n01, n02, n01, s.ll - 2.0 * s.lu + s.uu, n12, n02, n12, s.uu);
        right = cv::Vec3d(s.g - s.gl, s.gl - s.gu, s.gu);
    } else {
        const double n02 = s.u - s.uu;
        normal = cv::Matx33d(s.n - 2.0 * s.u + s.uu, 0.0, n02, 0.0, 1.0, 0.0, n02, 0.0, s.uu);
        right = cv::Vec3d(s.g - s.gu, 0.0, s.gu);
    }
    StepFit fit;
    if (!(std::abs(cv::determinant(normal)) > 1e-9)) return fit;
    const cv::Vec3d levels = normal.solve(right, cv::DECOMP_LU);
    // At the least squares' solution the squared residuals are the grey's squares less levels . right.
    fit.rss = std::max(0.0, s.gg - levels.dot(right));
    fit.face = levels[0], fit.image = twoSteps ? levels[1] : levels[0], fit.drop = levels[2];
    return fit;
}

/// A thin band's top above the face's edge, pixels, and how much better than a step at the edge it fits.
struct ThinBand {
    double top = 0.0;
    double gain = 0.0;
};

/// A band too thin to show its own level between the edge's blur and the drop's: in the columns `x` - 3 to
/// `x` + 3, the grey along the face's normal from below the edge to above the band fitted as face, mirror
/// image and drop, each at its own level, with blurred steps between them (one step where the image is as
/// light as the face). The band's top above the edge where its step lies at least 1.25 pixels above it,
/// from the drop's level up to a lighter one that is still dark against the background, with how much better
/// it fits than any step at the edge itself (the drop standing on the face), in units of the noise variance
/// per pixel; otherwise nothing. `blurPx`: the edge's blur.
std::optional<ThinBand> thinBandTop(const FrameWork& w, const SurfaceLine& edge, double x, double blurPx,
                                    double tallestPx) {
    constexpr double kSample = 0.25, kGrid = 0.25, kLowest = -1.0;
    const double blur = std::max(0.5, blurPx);
    const cv::Point2d up = surfaceUp(edge);
    const cv::Point2d foot(x, surfaceRowAt(edge, x));
    // The columns stand inside the drop, clear of its outline's blur, from above the thickest band (whose
    // image may be lighter than the mask's level) to the top.
    const double clear = 6.0 + 3.0 * blur;
    const auto inside = [&](double thickest) {
        for (const double h : {thickest + 1.0, thickest + 2.0 + 3.0 * blur})
            for (const double dx : {-clear, clear}) {
                const cv::Point2d p = foot + cv::Point2d(dx, 0.0) + h * up;
                const int col = static_cast<int>(std::floor(p.x)), row = static_cast<int>(std::floor(p.y));
                if (col < 0 || row < 0 || col >= w.mask.cols || row >= w.mask.rows || !w.mask.at<uchar>(row, col))
                    return false;
            }
        return true;
    };
    // Bands up to 3 pixels above the surface band, which grows with the blur beyond the first guess's; up to
    // `tallestPx` as far as the drop is high enough there.
    double thickest = w.bandPx + 3.0 + surfaceBandPx(std::max(blurPx, w.blurPx)) - surfaceBandPx(w.blurPx);
    if (!inside(thickest)) return std::nullopt;
    for (double taller = std::floor(tallestPx); taller > thickest; --taller)
        if (inside(taller)) {
            thickest = taller;
            break;
        }
    const double below = 2.0 + 3.0 * blur, above = thickest + 2.0 + 3.0 * blur;
    std::vector<double> heights, grey;
    for (double h = -below; h <= above + 1e-9; h += kSample) {
        double sum = 0.0;
        for (int dx = -3; dx <= 3; ++dx) {
            const cv::Point2d p = foot + cv::Point2d(dx, 0.0) + h * up;
            if (p.x < 0 || p.y < 0 || p.x >= w.grey.cols - 1 || p.y >= w.grey.rows - 1) return std::nullopt;
            sum += sampleGrey(w.grey, p.x, p.y);
        }
        heights.push_back(h);
        grey.push_back(sum / 7.0);
    }
    const size_t n = heights.size();
    const auto shares = [&](double step, double sigma) {
        std::vector<double> share(n);
        for (size_t i = 0; i < n; ++i) share[i] = 0.5 * std::erfc(-(heights[i] - step) / (std::sqrt(2.0) * sigma));
        return share;
    };
    // Steps on a grid from a pixel below the edge to above the thickest band looked for here; the lower of
    // two within a pixel of the edge; the blur as estimated, 30 % less, 40 % more or twice (an edge blurred
    // more than estimated must not be fitted as two steps: a drop standing on a grey face blurred by 2 pixels
    // showed a band of 1.5 pixels that fitted 50 noise variances better than a step of the estimated blur).
    const int steps = static_cast<int>(std::lround((thickest + 1.5 - kLowest) / kGrid));
    const int edgeSteps = static_cast<int>(std::lround(2.0 / kGrid));
    StepFit best, onEdge, oneStep;
    for (const double share : {0.7, 1.0, 1.4}) {
        const double sigma = share * blur;
        std::vector<std::vector<double>> at;
        for (int j = 0; j <= steps; ++j) at.push_back(shares(kLowest + j * kGrid, sigma));
        // Each step's sums once; the products of a lower and an upper step for each pair.
        std::vector<StepSums> one(steps + 1);
        for (int j = 0; j <= steps; ++j) one[j] = sumsOf(grey, at[j], at[j]);
        const auto pair = [&](int e, int b) {
            StepSums s = one[b];
            s.l = one[e].u, s.ll = one[e].uu, s.gl = one[e].gu;
            s.lu = 0.0;
            for (size_t i = 0; i < n; ++i) s.lu += at[e][i] * at[b][i];
            return s;
        };
        const auto consider = [&](StepFit f, int lower, int upper) {
            f.lower = kLowest + lower * kGrid, f.upper = kLowest + upper * kGrid, f.sigma = sigma;
            if (f.rss < best.rss) best = f;
            if (lower == upper && f.rss < oneStep.rss) oneStep = f;
            if (f.upper <= 0.75 && f.rss < onEdge.rss) onEdge = f;
        };
        for (int j = 0; j <= steps; ++j) consider(fitLevels(one[j], false), j, j);
        for (int e = 0; e <= edgeSteps; ++e)
            for (int b = e + 1; b <= steps; ++b) {
                const StepFit f = fitLevels(pair(e, b), true);
                // The image's level between the drop's and the face's (else one step fits as well).
                if (f.image < std::min(f.drop, f.face) - 2.0 || f.image > std::max(f.drop, f.face) + 2.0) continue;
                consider(f, e, b);
            }
    }
    if (!std::isfinite(best.rss) || !std::isfinite(onEdge.rss)) return std::nullopt;
    // The samples, a quarter pixel apart, count as one per pixel.
    const auto varianceOf = [&](const StepFit& f) {
        return std::max(1.0, f.rss / std::max(1.0, static_cast<double>(n) * kSample - 5.0));
    };
    // Where one step too lies above the edge (an image as dark as the face), the image at a level of its own
    // (two more unknowns: that level and the lower step) only where it fits significantly better: noise and
    // compression let two steps of less blur imitate one (a band of 3 pixels blurred by 2 was put a pixel
    // too high so).
    if (best.upper != best.lower && oneStep.upper >= 1.25 &&
        oneStep.rss - best.rss < tuning().thinBandImageSignificance * varianceOf(best))
        best = oneStep;
    if (best.upper < 1.25 || best.upper > thickest + 0.75) return std::nullopt;
    const bool single = best.upper == best.lower;
    const double under = single ? best.face : best.image, contrast = w.contrastAt(x, foot.y);
    const double step = under - best.drop;
    // Dark against the background: at most halfway to it, or no lighter than a lighter face below (which
    // the fit keeps it under; the background beside a steep drop's foot would be lighter still).
    const double lightest = std::max(0.5 * contrast, std::min(best.face - best.drop, 0.75 * contrast));
    if (step < std::max(8.0, 0.04 * contrast) || step > lightest) return std::nullopt;
    const double variance = varianceOf(best);
    const double gain = (onEdge.rss - best.rss) / variance;
    // Between the grid's steps: the upper step moved in twentieths of a pixel.
    double top = best.upper, least = best.rss;
    const std::vector<double> lower = shares(best.lower, best.sigma);
    for (double b = best.upper - kGrid; b <= best.upper + kGrid + 1e-9; b += 0.05) {
        const std::vector<double> upper = shares(b, best.sigma);
        const StepFit f = fitLevels(sumsOf(grey, single ? upper : lower, upper), !single);
        if (f.rss < least) least = f.rss, top = b;
    }
    return ThinBand{top, gain};
}

/// The blur (standard deviation, pixels) of the face's edge in column `x` beside the drop: one blurred step
/// fitted to the grey along the edge's normal, on a grid of blurs and places; nothing where the column
/// leaves the frame or shows no step.
std::optional<double> edgeBlurAt(const FrameWork& w, const SurfaceLine& edge, double x) {
    // Samples a quarter pixel apart, 10 pixels either side; steps a tenth of a pixel apart, 1.5 either side.
    // A sample's height above a step is then a multiple of a twentieth of a pixel: each blur's shares are
    // computed once for all of them.
    constexpr int kSamples = 81, kSteps = 31, kOffsets = 5 * (kSamples - 1) + 2 * (kSteps - 1) + 1;
    const cv::Point2d up = surfaceUp(edge), foot(x, surfaceRowAt(edge, x));
    std::vector<double> grey(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const cv::Point2d p = foot + (-10.0 + 0.25 * i) * up;
        if (p.x < 0 || p.y < 0 || p.x >= w.grey.cols - 1 || p.y >= w.grey.rows - 1) return std::nullopt;
        grey[i] = sampleGrey(w.grey, p.x, p.y);
    }
    StepSums constant;
    for (int i = 0; i < kSamples; ++i) constant.n += 1.0, constant.g += grey[i], constant.gg += grey[i] * grey[i];
    double best = std::numeric_limits<double>::infinity(), blur = 0.0;
    std::vector<double> byOffset(kOffsets);
    // Blurs 0.5 to 4 pixels, a tenth apart; the fit's misfit is one valley over them, so every fifth first,
    // then the tenths around the best of those.
    std::vector<double> sigmas;
    for (double sigma = 0.5; sigma <= 4.0 + 1e-9; sigma += 0.1) sigmas.push_back(sigma);
    const auto misfit = [&](double sigma) {
        // Sample i above step j: (-10 + i / 4) - (-1.5 + j / 10) = -11.5 + (5 i - 2 j + 60) / 20 pixels.
        for (int k = 0; k < kOffsets; ++k)
            byOffset[k] = 0.5 * std::erfc(-(-11.5 + 0.05 * k) / (std::sqrt(2.0) * sigma));
        double least = std::numeric_limits<double>::infinity();
        for (int j = 0; j < kSteps; ++j) {
            // One step: the sums of its share once (those of a lower step are the same).
            StepSums sums = constant;
            for (int i = 0; i < kSamples; ++i) {
                const double u = byOffset[5 * i - 2 * j + 2 * (kSteps - 1)];
                sums.u += u, sums.uu += u * u, sums.gu += grey[i] * u;
            }
            sums.l = sums.u, sums.ll = sums.uu, sums.lu = sums.uu, sums.gl = sums.gu;
            const StepFit f = fitLevels(sums, false);
            if (f.rss < least && std::abs(f.face - f.drop) > 20.0) least = f.rss;
        }
        return least;
    };
    const int count = static_cast<int>(sigmas.size());
    std::vector<double> tried(sigmas.size(), -1.0);
    const auto consider = [&](int k) {
        if (tried[k] < 0.0) tried[k] = misfit(sigmas[k]);
        if (tried[k] < best || (tried[k] == best && sigmas[k] < blur)) best = tried[k], blur = sigmas[k];
    };
    for (int k = 0; k < count; k += 5) consider(k);
    if (std::isfinite(best)) {
        const int around = static_cast<int>(std::lround((blur - sigmas[0]) / 0.1));
        for (int k = std::max(0, around - 4); k <= std::min(count - 1, around + 4); ++k) consider(k);
    }
    if (!std::isfinite(best)) return std::nullopt;
    return blur;
}

/// Where the blob stands on the face's edge `edge`: the columns of its base, from its dark run just above the
/// edge's blur; nothing where that run is less than 8 pixels wide.
std::optional<std::pair<double, double>> baseSpan(const FrameWork& w, const SurfaceLine& edge, const cv::Rect& blob) {
    // Whether the mask is dark in column x at height h above the edge (rows follow a tilted edge).
    const auto dark = [&](int x, double h) {
        if (x < 0 || x >= w.mask.cols) return false;
        const int row = static_cast<int>(std::floor(surfaceRowAt(edge, x + 0.5) - h));
        return row >= 0 && row < w.mask.rows && w.mask.at<uchar>(row, x) != 0;
    };
    // The blob's dark run just above the edge's blur, from its middle.
    const double lowH = 2.0 + 2.0 * w.blurPx, highH = w.bandPx + 5.0 + 3.0 * w.blurPx;
    int from = static_cast<int>(blob.x + blob.width / 2.0), to = from;
    if (!dark(from, lowH)) return std::nullopt;
    while (dark(from - 1, lowH)) --from;
    while (dark(to + 1, lowH)) ++to;
    if (to - from < 8) return std::nullopt;
    // Where the dark run widens upwards (a steep drop over its contact), the base is narrower still: the run
    // carried down to the edge. Each end of the run followed up from its own column (the middle may let
    // light through).
    int upFrom = from, upTo = to;
    if (dark(from, highH))
        while (dark(upFrom - 1, highH)) --upFrom;
    if (dark(to, highH))
        while (dark(upTo + 1, highH)) ++upTo;
    const double shrink = 0.5 * std::max(0.0, ((upTo - upFrom) - (to - from)) / (highH - lowH)) * lowH;
    const double left = from + shrink, right = to - shrink;
    if (right - left < 8.0) return std::nullopt;
    return std::pair{left, right};
}

}  // namespace

double blurBesideDrop(const FrameWork& w, const SurfaceLine& edge, const cv::Rect& blob) {
    const auto span = baseSpan(w, edge, blob);
    if (!span) return w.blurPx;
    const auto [left, right] = *span;
    double beside = 0.0;
    int besides = 0;
    for (const double x : {left - 0.25 * (right - left) - 10.0, right + 0.25 * (right - left) + 10.0})
        if (const auto b = edgeBlurAt(w, edge, x)) beside += *b, ++besides;
    return besides > 0 && beside / besides > 1.3 * w.blurPx ? beside / besides : w.blurPx;
}

std::optional<ThinBandLine> thinBandLine(const FrameWork& w, const SurfaceLine& edge, const cv::Rect& blob,
                                         double blurPx, double tallestPx) {
    // The two steps in columns that stand on the contact line.
    const auto span = baseSpan(w, edge, blob);
    if (!span) return std::nullopt;
    const auto [left, right] = *span;
    double heights[2], gain = std::numeric_limits<double>::infinity();
    for (int s = 0; s < 2; ++s) {
        const auto band = thinBandTop(w, edge, s == 0 ? left + 0.25 * (right - left) : right - 0.25 * (right - left),
                                      blurPx, tallestPx);
        if (!band) return std::nullopt;
        heights[s] = band->top;
        gain = std::min(gain, band->gain);
    }
    if (std::abs(heights[0] - heights[1]) > 1.5) return std::nullopt;
    // A thin band's top runs as the face's edge below it (two edges of one substrate), at their mean
    // height: two heights a few columns apart would tilt it by their noise.
    const double height = 0.5 * (heights[0] + heights[1]);
    const cv::Point2d lift = height * surfaceUp(edge);
    return ThinBandLine{{edge.p1 + lift, edge.p2 + lift}, height, gain};
}

std::optional<SurfaceLine> reflectionBandLine(const FrameWork& w, const SurfaceLine& edge, const cv::Rect& blob,
                                              BandEvidence* evidence) {
    if (evidence) *evidence = BandEvidence{};
    // From a band a few pixels high: its mirror image, compared from half a pixel on, shows the corner.
    const double lowest = std::max(2.0, 0.5 + w.blurPx);
    const double highest = std::clamp(0.3 * blob.height, 8.0, 45.0);
    if (highest <= lowest + 1.0) return std::nullopt;
    // Where the outline shows no corner (near 90 degrees), the mirror image's lighter level shows its top:
    // in columns a quarter in from each end of the blob's dark run just above the edge (within what stands
    // on it, not under a steep drop's overhang); in a band too thin for a level of its own, the step to it.
    // The blob's dark run just above the edge's blur, from its middle (none 8 pixels wide: nothing).
    const auto darkRun = [&]() -> std::optional<std::pair<int, int>> {
        const double middleX = blob.x + blob.width / 2.0;
        const int row = static_cast<int>(std::floor(surfaceRowAt(edge, middleX) - (2.0 + 2.0 * w.blurPx)));
        int from = static_cast<int>(middleX), to = from;
        if (row < 0 || row >= w.mask.rows || !w.mask.at<uchar>(row, from)) return std::nullopt;
        while (from > 0 && w.mask.at<uchar>(row, from - 1)) --from;
        while (to + 1 < w.mask.cols && w.mask.at<uchar>(row, to + 1)) ++to;
        if (to - from < 8) return std::nullopt;
        return std::pair{from, to};
    };
    // The top of the image's own lighter level in the columns a quarter in from each end of that run: the
    // points and their heights above the edge, where both show one.
    struct ImageTops {
        cv::Point2d point[2];
        double height[2];
    };
    // The image's level lies clear of the blur of its two steps, which is measured beside the drop: a band
    // too thin for a level of its own under a blur larger than the first guess shows a lighter run whose
    // lightest grey lies between the image's level and the drop's, and a top too high by half the blur.
    // (Not on a coarse copy, whose blur is halved: there the first guess stands.)
    std::optional<double> besideBlur;
    const auto blurBeside = [&]() {
        if (!besideBlur) besideBlur = w.coarseCopy ? w.blurPx : blurBesideDrop(w, edge, blob);
        return *besideBlur;
    };
    const auto imageTops = [&](std::pair<int, int> run) -> std::optional<ImageTops> {
        const auto [from, to] = run;
        const double blur = blurBeside();
        ImageTops tops;
        for (int s = 0; s < 2; ++s) {
            const double x = s == 0 ? from + 0.25 * (to - from) : to - 0.25 * (to - from);
            const auto h = lighterImageTop(w, edge, x, highest, blur);
            if (!h) return std::nullopt;
            tops.height[s] = *h;
            tops.point[s] = cv::Point2d(x, surfaceRowAt(edge, x)) + *h * surfaceUp(edge);
        }
        return tops;
    };
    const auto byLevel = [&]() -> std::optional<SurfaceLine> {
        const auto run = darkRun();
        if (!run) return std::nullopt;
        // The image's own lighter level, where the band is high enough to show one.
        const auto lighter = [&]() -> std::optional<SurfaceLine> {
            const auto tops = imageTops(*run);
            if (!tops || std::min(tops->height[0], tops->height[1]) < w.bandPx + 2.0) return std::nullopt;
            if (std::abs(tops->height[0] - tops->height[1]) > 3.0) return std::nullopt;
            const SurfaceLine line{tops->point[0], tops->point[1]};
            if (!isUsable(line)) return std::nullopt;
            return line;
        };
        if (auto line = lighter()) {
            if (evidence) evidence->seenInGrey = true;
            return line;
        }
        // A band too thin to show its own level between the edge's blur and the drop's: the two steps, up to
        // where the image's level shows clear of the blur.
        const auto thin = thinBandLine(w, edge, blob, blurBeside(), 2.0 + 6.0 * blurBeside());
        if (!thin || thin->gain < tuning().thinBandSignificance) return std::nullopt;
        if (evidence) evidence->seenInGrey = true;
        return thin->line;
    };
    const double span = 0.5 * (highest - lowest);
    const cv::Point2d up = surfaceUp(edge);
    const SurfaceLine guess{edge.p1 + (lowest + span) * up, edge.p2 + (lowest + span) * up};
    const double middleX = blob.x + blob.width / 2.0;
    const cv::Point2d inside(middleX, surfaceRowAt(guess, middleX));
    const double threshold = w.detectAt(middleX, blob.y);
    cv::Point2d points[2];
    double heights[2];
    bool taken = true, nearly = true;
    for (int s = 0; s < 2; ++s) {
        const auto p = findMirrorPoint(w.grey, guess, inside, s == 0, span, 0.5, highest, threshold,
                                       edgePlateauPx(w.blurPx), blob.width, 1.0, std::min(3.5, lowest));
        if (!p) return byLevel();
        const double h = heightAboveSurface(edge, p->point);
        // The mirror image reaches down to the face (within the edge's blur); a corner or a neck, not the
        // smooth widest point of a steep drop standing on the edge.
        const bool shaped = h <= highest && p->cost <= tuning().bandCostPx &&
                            (p->neck || (p->slope > tuning().bandCornerSlope && p->nearSlope > 0.6 * p->slope));
        const double least = std::max(3.0, 0.6 * h - 2.0 * w.blurPx), margin = tuning().bandReachMarginPx;
        taken = taken && shaped && h >= lowest && p->reach >= least;
        // Of that shape, within the margin of the least height and reach.
        nearly = nearly && shaped && h >= lowest - 0.5 * margin && p->reach >= least - margin;
        if (!taken && !nearly) return byLevel();
        points[s] = p->point;
        heights[s] = h;
    }
    // A band of that shape whose image falls just short: the lighter level decides where it shows one;
    // otherwise it is taken, and the face's edge that much lower stays possible. A band no higher than the
    // thin ones is read in the grey too: an image that short places the symmetry less surely than the
    // step to its lighter level.
    const bool byMargin = !taken;
    if (byMargin || std::max(heights[0], heights[1]) <= w.bandPx + 3.0)
        if (auto line = byLevel()) return line;
    const auto otherwise = [&]() { return byMargin ? std::nullopt : byLevel(); };
    if (std::abs(heights[0] - heights[1]) > 3.0 || points[1].x - points[0].x < 4.0) return otherwise();
    const SurfaceLine out{points[0], points[1]};
    if (!isUsable(out)) return otherwise();
    if (evidence && byMargin) evidence->marginalPx = std::max(heights[0], heights[1]);
    // Whether the image shows in the grey under the drop too, lighter than the drop between the face's edge
    // and the band's top: as a level of its own at both ends, or as a second step. (A band taken by the
    // margin keeps the face's edge within its bars either way.)
    if (evidence && !byMargin) {
        // The image's top in the grey: its own lighter level a quarter in from each end, or the second step.
        std::optional<SurfaceLine> grey;
        if (const auto run = darkRun())
            if (const auto tops = imageTops(*run)) grey = SurfaceLine{tops->point[0], tops->point[1]};
        if (!grey) {
            const auto thin = thinBandLine(w, edge, blob, w.blurPx);
            if (thin && thin->gain >= tuning().thinBandAboveLighterFace) grey = thin->line;
        }
        evidence->seenInGrey = grey.has_value();
        if (grey && isUsable(*grey))
            for (int s = 0; s < 2; ++s)
                evidence->spreadPx[static_cast<size_t>(s)] =
                    std::abs(surfaceRowAt(*grey, points[s].x) - surfaceRowAt(out, points[s].x));
    }
    return out;
}

}  // namespace meniskor
