// Fuzz target: script text through the lexer, parser and evaluator (file access disabled, a step
// budget against exponential scripts), then frame 0 of a small resulting clip.
#include <cstddef>
#include <cstdint>
#include <string>

#include "avs/avs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    avs::EnvironmentOptions options;
    options.allowFileAccess = false;
    options.maxEvaluationSteps = 20000;
    avs::OpenResult r = avs::openScriptText(text, "/nonexistent", "fuzz.avs", options);
    if (!r.ok()) return 0;
    const avs::VideoInfo& vi = r.script->info();
    if (std::int64_t(vi.width) * vi.height > (1 << 18)) return 0;
    try {
        avs::FramePtr f = r.script->frame(0);
        (void)avs::toRGB32(f);
        (void)r.script->frame(vi.frames - 1);
    } catch (const avs::Error&) {}
    return 0;
}
