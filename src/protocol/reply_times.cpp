#include "protocol/reply_times.h"

#include <algorithm>

namespace {
// The value of nearest rank `percent` in the sorted values.
int64_t at_rank(const std::array<uint32_t, ReplyTimes::kCapacity>& sorted, size_t n, size_t percent) {
    const size_t rank = (n * percent + 99) / 100;  // ceil(n * p / 100), at least 1 for n > 0
    return sorted[rank == 0 ? 0 : rank - 1];
}
}  // namespace

ReplyTimeFigures ReplyTimes::figures() const {
    ReplyTimeFigures f;
    f.count = size_;
    if (size_ == 0) return f;
    std::array<uint32_t, kCapacity> sorted = ring_;
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(size_));
    f.min_us = sorted[0];
    f.median_us = at_rank(sorted, size_, 50);
    f.p95_us = at_rank(sorted, size_, 95);
    f.max_us = sorted[size_ - 1];
    return f;
}
