#include "CegProgress.h"

#include <algorithm>

void CegProgress::report(std::uint8_t percent) {
    const std::uint8_t value = std::min(percent, kComplete);
    if (callback_ == nullptr || value == lastPercent_) return;
    lastPercent_ = value;
    callback_(value);
}

void CegProgress::reportProgress(std::uint32_t done, std::uint32_t total) {
    report(percent(done, total, kComplete));
}

std::uint8_t CegProgress::percent(std::uint32_t done, std::uint32_t total, std::uint32_t scale) {
    if (done == 0 || scale == 0) return 0;
    if (done >= total) return static_cast<std::uint8_t>(scale);
    if (total > scale) return static_cast<std::uint8_t>(done / (total / scale));
    return static_cast<std::uint8_t>(done * scale / total);
}
