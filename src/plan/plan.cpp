#include "plan/plan.h"

#include <cmath>
#include <limits>

#include "platform/rounding.h"

namespace enc {

std::int64_t containerOverheadKb(std::int64_t targetKb, double audioKb) {
    if (audioKb <= 0) return 0;
    return roundHalfEven(static_cast<double>(targetKb) / 716800.0 * 4096.0);
}

int nearestCandidateWidth(double ideal) {
    int best = kWidthCandidates[0];
    double bestDistance = std::fabs(best - ideal);
    for (int candidate : kWidthCandidates) {
        const double distance = std::fabs(candidate - ideal);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

int heightForWidth(int width, double aspect) {
    const double blocks = width / aspect / 16.0;
    // No height at all rather than an overflowed one (an aspect near 0 or not a number).
    if (!(blocks >= 0) || blocks > std::numeric_limits<std::int32_t>::max() / 16) return 0;
    return static_cast<int>(roundHalfEven(blocks) * 16);
}

double mp3AudioKb(int rateIndex, std::int64_t seconds) {
    const std::int64_t bytesTimesThousand =
        static_cast<std::int64_t>(kMp3RateTable.at(rateIndex)) * seconds * 1000;
    return static_cast<double>(bytesTimesThousand) / 1024.0;
}

std::int64_t fileSizeKb(std::int64_t bytes) { return bytes / 1024; }

bool cdCountIsFraction(int cdsIndex) { return cdsIndex >= 4 && cdsIndex <= 6; }

std::int64_t targetFromCds(int mode, int sizeIndex, int cdsIndex) {
    const auto& sizes = mode == 2 ? kCdSizesMode2 : kCdSizesMode1;
    const std::int64_t megabytes =
        (sizeIndex >= 0 && sizeIndex < 4) ? sizes[static_cast<size_t>(sizeIndex)] : 0;
    if (cdsIndex >= 0 && cdsIndex <= 3) return megabytes * (cdsIndex + 1) * 1024;
    if (cdCountIsFraction(cdsIndex))
        return roundHalfEven(static_cast<double>(megabytes) * 1024.0 / (cdsIndex - 2));
    return 0;
}

std::optional<Plan> computePlan(const PlanInputs& in) {
    Plan plan;
    plan.overheadKb = containerOverheadKb(in.targetKb, in.audioKb);
    plan.videoKbExact = static_cast<double>(in.targetKb) - static_cast<double>(plan.overheadKb) - in.audioKb;
    if (plan.videoKbExact <= 0 || in.seconds <= 0) return std::nullopt;
    // A source that reports no aspect or rate has nothing to plan for.
    if (!(in.aspect > 0) || !(in.fps > 0)) return std::nullopt;

    plan.bitsPerSecond = plan.videoKbExact * 1024.0 * 8.0 / static_cast<double>(in.seconds);
    plan.bitrateKbps = roundHalfEven(plan.bitsPerSecond / 1000.0);
    plan.idealWidth = std::sqrt(plan.bitsPerSecond * in.aspect / (in.fps * 0.25));
    plan.width = nearestCandidateWidth(plan.idealWidth);
    plan.height = heightForWidth(plan.width, in.aspect);
    plan.videoKb = roundHalfEven(plan.videoKbExact);
    plan.audioKb = roundHalfEven(in.audioKb);
    plan.totalKb = in.targetKb;
    const double pixelsPerSecond = static_cast<double>(plan.width) * plan.height * in.fps;
    plan.bitsPerPixel = pixelsPerSecond > 0 ? plan.bitsPerSecond / pixelsPerSecond : 0;
    return plan;
}

}  // namespace enc
