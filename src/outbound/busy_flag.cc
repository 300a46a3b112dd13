/*
 * Ties one removal of a busy flag to a non-null outbound_, which a move hands over and Release
 * clears.
 */
#include "outbound/busy_flag.h"

#include <utility>

namespace zam {

BusyFlag::BusyFlag(const Outbound& outbound, const FidoAddress& address)
    : address_(address), result_(outbound.CreateBusyFlag(address)) {
  // Any other result leaves the pointer null, so a flag held elsewhere is not removed.
  if (result_ == BusyFlagResult::kCreated) outbound_ = &outbound;
}

BusyFlag::~BusyFlag() { Release(); }

BusyFlag::BusyFlag(BusyFlag&& other) noexcept
    : outbound_(std::exchange(other.outbound_, nullptr)),
      address_(other.address_),
      result_(other.result_) {}

BusyFlag& BusyFlag::operator=(BusyFlag&& other) noexcept {
  if (this != &other) {
    // Must precede the copy of address_, which names the flag to remove.
    Release();
    outbound_ = std::exchange(other.outbound_, nullptr);
    address_ = other.address_;
    result_ = other.result_;
  }
  return *this;
}

void BusyFlag::Release() {
  if (outbound_ != nullptr) {
    outbound_->RemoveBusyFlag(address_);
    outbound_ = nullptr;
  }
}

}  // namespace zam
