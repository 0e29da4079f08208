#include "CKTransfer.h"

namespace VTR {

CKTransfer::CKTransfer(const Parameters& parameters, std::uint8_t mode,
                       TransferStatus* statusMirror, IKTransferListener* listener) {
    configure(parameters, mode, statusMirror, listener);
    setStatus(TransferStatus::None);
}

void CKTransfer::configure(const Parameters& parameters, std::uint8_t mode,
                           TransferStatus* statusMirror, IKTransferListener* listener) {
    parameters_ = parameters;
    mode_ = mode;
    statusMirror_ = statusMirror;
    listener_ = listener;
}

void CKTransfer::configureLike(const CKTransfer& other) {
    configure(other.parameters_, other.mode_, other.statusMirror_, other.listener_);
}

void CKTransfer::setStatus(TransferStatus status) {
    status_ = status;
    if (statusMirror_ != nullptr) *statusMirror_ = status;
}

void CKTransfer::notifyListener() const {
    if (listener_ != nullptr) listener_->notify();
}

}  // namespace VTR
