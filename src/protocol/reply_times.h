#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// How long the device took to answer, over the last replies kept.
struct ReplyTimeFigures {
    size_t count = 0;  // replies the figures are taken over; 0: none, the rest 0
    int64_t min_us = 0;
    int64_t median_us = 0;
    int64_t p95_us = 0;
    int64_t max_us = 0;
};

// The last kCapacity reply times in a ring of fixed size: adding one is a
// store, never an allocation; the figures are worked out when asked for.
class ReplyTimes {
public:
    static constexpr size_t kCapacity = 1000;

    void add(int64_t us) {
        ring_[next_] = us < 0 ? 0u : us > INT32_MAX ? uint32_t{INT32_MAX} : static_cast<uint32_t>(us);
        next_ = (next_ + 1) % kCapacity;
        if (size_ < kCapacity) ++size_;
    }
    size_t size() const { return size_; }
    void clear() { size_ = next_ = 0; }
    // Percentiles by nearest rank: the median of 4 is the 2nd smallest, the
    // 95th percentile of 20 the 19th.
    ReplyTimeFigures figures() const;
    // How many of the kept times fall in each of `counts.size()` equal bins
    // from 0 to `upper_us`; the last bin takes everything above.
    template <size_t N>
    void histogram(int64_t upper_us, std::array<size_t, N>& counts) const {
        counts.fill(0);
        if (upper_us <= 0) return;
        for (size_t i = 0; i < size_; ++i) {
            const int64_t bin = static_cast<int64_t>(ring_[i]) * static_cast<int64_t>(N) / upper_us;
            ++counts[bin >= static_cast<int64_t>(N) ? N - 1 : static_cast<size_t>(bin)];
        }
    }

private:
    std::array<uint32_t, kCapacity> ring_{};
    size_t next_ = 0;
    size_t size_ = 0;
};
