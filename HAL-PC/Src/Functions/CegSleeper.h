#pragma once

namespace VHQ {

class CegSleeper {
public:
    virtual ~CegSleeper() = default;

    // Suspends the calling thread.
    static void sleep(int milliseconds);
};

}  // namespace VHQ
