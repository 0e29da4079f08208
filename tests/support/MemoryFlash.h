#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "ChdDataFlash.h"

namespace support {

// An AT45 memory in RAM that counts its transfers, fails them on request and loses power.
// It starts erased and closed.
class MemoryFlash : public VHQ::ChdDataFlash {
public:
    // Read and Write are readPage and writePage; Fetch and Program move the whole page buffer.
    enum class Operation { Read, Write, Fetch, Program };

    struct Transfer {
        Operation operation;
        std::uint16_t page;
        std::uint16_t offset;
        std::size_t length;

        bool programs() const {
            return operation == Operation::Write || operation == Operation::Program;
        }
    };

    struct Counters {
        std::size_t wholeReads = 0;
        std::size_t partReads = 0;
        std::size_t writes = 0;
        std::size_t fetches = 0;
        std::size_t bufferPrograms = 0;

        std::size_t reads() const { return wholeReads + partReads; }
        std::size_t programs() const { return writes + bufferPrograms; }
    };

    // What a power cut does to the page being programmed: it keeps its old content, or it gets
    // the head of the new content and an erased tail, or it gets all of the new content but some
    // bits in front of each unit's checksum, which stay set as the erase left them.
    enum class Cut { Dropped, Torn, HeaderTorn };

    explicit MemoryFlash(const VHQ::AT45Geometry& geometry);

    std::vector<std::uint8_t>& memory() { return memory_; }
    Bytes page(std::uint16_t number);
    Bytes unit(std::uint16_t number);

    // Transfers that completed.
    const Counters& counters() const { return counters_; }
    void resetCounters() { counters_ = {}; }

    // Sees every transfer before it happens. One that it answers true to fails with `status`.
    void failWhen(std::function<bool(const Transfer&)> fails, Result status = Result::Ok);
    void stopFailing() { fails_ = nullptr; }

    // Lets this many page programs complete and cuts the next. From then on every transfer fails
    // with a medium error. A torn page keeps `headBytes`, by default a little under half.
    void cutPowerAfter(std::size_t programs, Cut cut,
                       std::optional<std::size_t> headBytes = std::nullopt);
    // The same with a header tear that leaves erased the header bytes whose bits are set in
    // `erasedBytes`, bit i for byte i of every unit of the page.
    void cutPowerInHeadersAfter(std::size_t programs, std::uint8_t erasedBytes);
    // A header tear that leaves set, in every unit of the page, the header bits that the program
    // was to clear and whose bits are set in `bitsLeftSet`: bit 8 i + b for bit b of byte i.
    void cutPowerInHeaderBitsAfter(std::size_t programs, std::uint64_t bitsLeftSet);
    bool lostPower() const { return lostPower_; }
    void restorePower();

    bool open() override;
    bool close() override;
    std::uint32_t deviceSize() override { return memory_.size(); }
    bool readPage(std::uint16_t number, std::uint16_t offset, Bytes buffer) override;
    bool writePage(std::uint16_t number, std::uint16_t offset, ConstBytes data) override;
    bool isAvailable() const override { return true; }

private:
    struct PlannedCut {
        std::size_t programsLeft;
        Cut cut;
        std::size_t headBytes;
        std::uint64_t headerBitsLeftSet = 0;
    };

    bool fetchPage(std::uint16_t number, Bytes content) override;
    bool programPage(std::uint16_t number, ConstBytes content) override;

    bool admit(const Transfer& transfer);
    bool program(std::uint16_t number, ConstBytes content);
    void leaveHeaderBitsSet(std::uint16_t number, std::uint64_t bits);

    std::vector<std::uint8_t> memory_;
    Counters counters_;
    std::function<bool(const Transfer&)> fails_;
    Result failureStatus_ = Result::Ok;
    std::optional<PlannedCut> plannedCut_;
    bool lostPower_ = false;
    bool open_ = false;
};

}  // namespace support
