#pragma once

#include <cstdint>

namespace VTR {

class IKTransferListener {
public:
    virtual ~IKTransferListener() = default;
    virtual void notify() = 0;
};

enum class TransferStatus : std::int32_t { None = 0, Started = 2, Done = 4 };

// Describes a device's transfer to whoever follows it. Every status is also stored in the
// mirror, when there is one.
class CKTransfer {
public:
    // Carried for the listener; the devices leave them at 0.
    struct Parameters {
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        std::uint16_t third = 0;
        std::uint16_t fourth = 0;
        std::uint32_t fifth = 0;
        std::uint32_t sixth = 0;
    };

    CKTransfer() = default;
    CKTransfer(const Parameters& parameters, std::uint8_t mode, TransferStatus* statusMirror,
               IKTransferListener* listener);
    virtual ~CKTransfer() = default;

    // These two leave the status as it is.
    void configure(const Parameters& parameters, std::uint8_t mode, TransferStatus* statusMirror,
                   IKTransferListener* listener);
    void configureLike(const CKTransfer& other);

    const Parameters& parameters() const { return parameters_; }
    std::uint8_t mode() const { return mode_; }
    TransferStatus status() const { return status_; }
    void setStatus(TransferStatus status);

    void notifyListener() const;

private:
    std::uint8_t mode_ = 1;
    TransferStatus status_ = TransferStatus::None;
    Parameters parameters_;
    TransferStatus* statusMirror_ = nullptr;
    IKTransferListener* listener_ = nullptr;
};

}  // namespace VTR
