#pragma once

#include <cstdint>

// Base of the objects that report a long operation as a percentage. A value reaches the callback
// only when it differs from the one before, across operations too.
class CegProgress {
public:
    using Callback = void (*)(std::uint8_t percent);

    static constexpr std::uint8_t kComplete = 100;

    virtual ~CegProgress() = default;

    // Null stops the reports.
    void setCallback(Callback callback) { callback_ = callback; }

    // Values above 100 are passed on as 100.
    void report(std::uint8_t percent);
    void reportProgress(std::uint32_t done, std::uint32_t total);

    // The share of `done` in `total` on a scale. The step size is truncated, so the answer can
    // exceed the scale shortly before the end.
    static std::uint8_t percent(std::uint32_t done, std::uint32_t total, std::uint32_t scale);

protected:
    std::uint8_t lastPercent() const { return lastPercent_; }
    void setLastPercent(std::uint8_t percent) { lastPercent_ = percent; }

private:
    static constexpr std::uint8_t kNothingReported = 255;

    Callback callback_ = nullptr;
    std::uint8_t lastPercent_ = kNothingReported;
};
