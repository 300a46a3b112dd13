// The system's own addresses, in Address statement order; the first is the
// main address.
#ifndef ZAM_CORE_AKA_TABLE_H_
#define ZAM_CORE_AKA_TABLE_H_

#include <string_view>
#include <vector>

#include "core/fido_address.h"

namespace zam {

class AkaTable {
 public:
  void Add(const FidoAddress& a) { akas_.push_back(a); }
  bool empty() const { return akas_.empty(); }
  size_t size() const { return akas_.size(); }
  const std::vector<FidoAddress>& entries() const { return akas_; }
  // The main address. Requires !empty().
  const FidoAddress& Main() const { return akas_.front(); }

  // The entry equal to the strictly parsed `text`; nullptr when the text
  // does not parse or names no AKA.
  const FidoAddress* FindAka(std::string_view text) const;
  const FidoAddress* Find(const FidoAddress& a) const;
  // The first entry in the zone of `a`; the main address when none is.
  // Requires !empty().
  const FidoAddress& DefaultAkaFor(const FidoAddress& a) const;

 private:
  std::vector<FidoAddress> akas_;
};

}  // namespace zam

#endif  // ZAM_CORE_AKA_TABLE_H_
