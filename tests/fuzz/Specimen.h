#pragma once

#include <functional>
#include <map>
#include <vector>

#include "Input.h"
#include "support/MemoryFlash.h"
#include "support/TestData.h"

namespace fuzz {

// A populated flash that can be put back to moments of its life, and damaged. Going back restores
// only the pages that have changed. A derived class knows the format, whose checksummed pieces
// are called blocks here.
class Specimen {
public:
    Specimen(const Specimen&) = delete;
    Specimen& operator=(const Specimen&) = delete;
    virtual ~Specimen() = default;

    // Both need the power off.
    void goToRest() { goTo(rest_); }
    void goToDamagedMoment(Input& input);
    // Changes one block, and more often than not gives it checksums that fit.
    void damage(Input& input);

protected:
    // Blocks of one role are as likely to be hit as all those of another, however few they are.
    using Role = int;

    // Only the first `blocks` of the flash are ever damaged.
    Specimen(std::size_t blockBytes, std::uint16_t blocks)
        : blockBytes_(blockBytes), blocks_(blocks) {}

    virtual support::MemoryFlash& flash() = 0;
    // Mounts the undamaged flash.
    virtual void powerOn() = 0;
    virtual void powerOff() = 0;
    virtual Role roleOf(std::uint16_t number) = 0;
    virtual void seal(std::uint16_t number) = 0;

    // Makes the flash as it is now the first moment, from which the others start.
    void keepRestingState();
    // Adds the moments at which a power cut leaves an activity, from its start to its end.
    void keepInterruptionsOf(const std::function<void()>& activity);

    Bytes block(std::uint16_t number);
    Bytes blockToChange(std::uint16_t number);

private:
    using Pages = std::map<std::uint16_t, support::ByteVector>;
    struct Moment {
        Pages changes;
        std::map<Role, std::vector<std::uint16_t>> blocksByRole;
    };

    void noteChange(std::uint16_t page);
    Moment presentMoment();
    void goTo(const Moment& moment);

    std::size_t blockBytes_;
    std::uint16_t blocks_;
    support::ByteVector restingMemory_;
    // It never reallocates: the fuzzer repeats a run that keeps memory, in search of a leak.
    std::vector<std::uint16_t> changedPages_;
    Moment rest_;
    std::vector<Moment> interruptions_;
    const Moment* moment_ = &rest_;
};

}  // namespace fuzz
