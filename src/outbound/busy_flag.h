// Holds a destination's busy flag for a scope: the flag is taken on
// construction and removed on destruction when this holder made it, so
// that every return path gives the destination back to the mailer.
#ifndef ZAM_OUTBOUND_BUSY_FLAG_H_
#define ZAM_OUTBOUND_BUSY_FLAG_H_

#include "core/fido_address.h"
#include "outbound/outbound.h"

namespace zam {

class BusyFlag {
 public:
  // Holds nothing; result() is kError.
  BusyFlag() = default;
  // Tries to take `address`'s flag (Outbound::CreateBusyFlag). `outbound`
  // must outlive the holder.
  BusyFlag(const Outbound& outbound, const FidoAddress& address);
  ~BusyFlag();
  BusyFlag(BusyFlag&& other) noexcept;
  BusyFlag& operator=(BusyFlag&& other) noexcept;
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  // What taking the flag gave.
  BusyFlagResult result() const { return result_; }
  // True while this holder owns the flag.
  bool owned() const { return outbound_ != nullptr; }
  // Removes the flag now when owned.
  void Release();

 private:
  const Outbound* outbound_ = nullptr;  // set while the flag is owned
  FidoAddress address_;
  BusyFlagResult result_ = BusyFlagResult::kError;
};

}  // namespace zam

#endif  // ZAM_OUTBOUND_BUSY_FLAG_H_
