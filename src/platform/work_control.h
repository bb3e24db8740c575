#pragma once
#include <cstdint>
#include <functional>

namespace enc {

// What long work reports and obeys: progress as (steps done, steps in all), and a question asked
// now and then whether to stop. Either may be empty.
struct WorkControl {
    std::function<void(std::int64_t done, std::int64_t total)> progress;
    std::function<bool()> cancelled;

    void report(std::int64_t done, std::int64_t total) const {
        if (progress) progress(done, total);
    }
    bool cancelRequested() const { return cancelled && cancelled(); }
};

}  // namespace enc
