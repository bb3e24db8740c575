#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace enc {

// Fixed tables of the main window's lists.
inline constexpr std::array<double, 17> kAspectTable = {1.33, 1.38, 1.43, 1.48, 1.54, 1.60, 1.66, 1.74, 1.81,
                                                        1.85, 1.90, 2.00, 2.10, 2.22, 2.35, 2.50, 2.66};
inline constexpr std::array<double, 5> kFpsTable = {23.976, 24, 25, 29.97, 30};
// Thousands of bytes per second for the MP3 rates 56 ... 320 kbit/s.
inline constexpr std::array<int, 11> kMp3RateTable = {7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40};
inline constexpr std::array<int, 11> kMp3RateKbps = {56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
inline constexpr std::array<int, 8> kWidthCandidates = {704, 672, 640, 608, 576, 544, 512, 480};
// CD sizes in MB of the two recording modes.
inline constexpr std::array<int, 4> kCdSizesMode1 = {650, 700, 790, 870};
inline constexpr std::array<int, 4> kCdSizesMode2 = {738, 795, 896, 987};
// Items of "Numero de CD`s": 1, 2, 3, 4, 1/2, 1/3, 1/4.
inline constexpr int kCdCountItems = 7;

// The plan's whole numbers (seconds, KB) are 32-bit: anything larger is no valid input.
inline constexpr std::int64_t kLargestPlanInteger = 2147483647;

struct PlanInputs {
    std::int64_t seconds = 0;   // whole seconds of film
    double aspect = 0;          // display aspect ratio
    double fps = 0;             // frames per second
    double audioKb = 0;         // audio 1 + audio 2, KB
    std::int64_t targetKb = 0;  // video + audio, KB
};

struct Plan {
    double bitsPerSecond = 0;
    std::int64_t bitrateKbps = 0;  // rounded thousands of bits per second
    double idealWidth = 0;         // width giving a quarter of a bit per pixel
    int width = 0;
    int height = 0;
    std::int64_t overheadKb = 0;
    double videoKbExact = 0;
    std::int64_t videoKb = 0;
    std::int64_t audioKb = 0;
    std::int64_t totalKb = 0;
    double bitsPerPixel = 0;
};

// The encode plan; nullopt when audio and container overhead use up the target or the film has
// no length (the plan then stops without a word).
std::optional<Plan> computePlan(const PlanInputs& in);

// Container overhead reserved when there is audio: 4096 KB for every 716800 KB of target.
std::int64_t containerOverheadKb(std::int64_t targetKb, double audioKb);

// The candidate width nearest to IDEAL; on a tie the wider one.
int nearestCandidateWidth(double ideal);

// Height for WIDTH at ASPECT, a multiple of 16; 0 when no 32-bit height fits.
int heightForWidth(int width, double aspect);

// KB of an MP3 track of SECONDS at the rate of list index RATE_INDEX (0 = 56 kbit/s ... 10 = 320).
double mp3AudioKb(int rateIndex, std::int64_t seconds);

// KB shown for an audio file of BYTES bytes.
std::int64_t fileSizeKb(std::int64_t bytes);

// Target size from the CD choice. MODE is 1 or 2, SIZE_INDEX 0..3 in that mode's list,
// CDS_INDEX 0..6 in "1","2","3","4","1/2","1/3","1/4", or -1 for no choice (target 0).
std::int64_t targetFromCds(int mode, int sizeIndex, int cdsIndex);
// True when CDS_INDEX is a fraction of a CD, whose target is written as a rounded real.
bool cdCountIsFraction(int cdsIndex);

}  // namespace enc
