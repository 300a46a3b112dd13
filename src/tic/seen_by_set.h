// The addresses of a TIC's "Seenby" lines: the systems that have seen the
// file already and are not sent it again.
#ifndef ZAM_TIC_SEEN_BY_SET_H_
#define ZAM_TIC_SEEN_BY_SET_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/fido_address.h"

namespace zam {

class SeenBySet {
 public:
  // Further addresses are dropped, silently (their lines are still kept).
  static constexpr size_t kMaxAddresses = 500;

  SeenBySet();

  // Parses an address from `text` (the value of a "Seenby" line, leading
  // blanks allowed) and adds it. False, nothing added, when the set is full
  // or the text does not parse.
  bool Add(std::string_view text);
  // True when `a` (all four parts) is in the set. The first lookup after an
  // Add sorts the set, later ones bisect it: forwarding asks once per link.
  bool Contains(const FidoAddress& a) const;
  void Clear();

  size_t size() const { return addresses_.size(); }

 private:
  // Sorting on lookup does not change what the set holds.
  mutable std::vector<FidoAddress> addresses_;
  mutable bool sorted_ = true;
};

}  // namespace zam

#endif  // ZAM_TIC_SEEN_BY_SET_H_
