#include "avs/bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace avs {

namespace {

thread_local bool insideBand = false;

// One call's bands: whoever is free claims the next band until none is left.
struct Job {
    const std::function<void(int, int)>* work = nullptr;
    int rows = 0;
    int bands = 0;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    std::exception_ptr error;

    void runBands() {
        const bool outer = insideBand;
        insideBand = true;
        for (int b; (b = next.fetch_add(1)) < bands;) {
            std::exception_ptr failure;
            try {
                (*work)(int(std::int64_t(rows) * b / bands), int(std::int64_t(rows) * (b + 1) / bands));
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (failure && !error) error = failure;
            if (++done == bands) finished.notify_all();
        }
        insideBand = outer;
    }
};

class BandPool {
public:
    BandPool() {
        const int workers = std::clamp(int(std::thread::hardware_concurrency()), 1, 16) - 1;
        for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { serve(); });
    }
    ~BandPool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    int threads() const { return int(threads_.size()) + 1; }

    void run(const std::shared_ptr<Job>& job, int helpers) {
        {
            std::lock_guard lock(mutex_);
            for (int i = 0; i < helpers; ++i) queue_.push_back(job);
        }
        if (helpers == 1)
            wake_.notify_one();
        else
            wake_.notify_all();
        job->runBands();  // the caller works too, and finishes alone if the pool is busy elsewhere
        std::unique_lock lock(job->mutex);
        job->finished.wait(lock, [&] { return job->done == job->bands; });
    }

private:
    void serve() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            job->runBands();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

BandPool& pool() {
    static BandPool instance;
    return instance;
}

}  // namespace

int bandThreads() { return pool().threads(); }

void forEachBand(int rows, int minRows, const std::function<void(int, int)>& work) {
    if (rows <= 0) return;
    const int threads = insideBand ? 1 : bandThreads();
    // A few bands per thread, so a core slowed by other programs hands its share to the others.
    const int bands = std::clamp(rows / std::max(minRows, 1), 1, 4 * threads);
    if (threads == 1 || bands == 1) {
        work(0, rows);
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = &work;
    job->rows = rows;
    job->bands = bands;
    pool().run(job, std::min(threads - 1, bands - 1));
    if (job->error) std::rethrow_exception(job->error);
}

}  // namespace avs
