/*
 * Keeps parsed addresses in a vector that Add leaves unsorted and the next Contains sorts for its
 * binary search; repeated addresses are stored again and count towards the limit.
 */
#include "tic/seen_by_set.h"

#include <algorithm>

namespace zam {

SeenBySet::SeenBySet() { addresses_.reserve(kMaxAddresses); }

bool SeenBySet::Add(std::string_view text) {
  if (addresses_.size() >= kMaxAddresses) return false;
  FidoAddress a;
  if (ParseAddress(text, &a) < 0) return false;
  addresses_.push_back(a);
  sorted_ = false;
  return true;
}

// Sorts in place although const, so two threads must not call it on one set at once.
bool SeenBySet::Contains(const FidoAddress& a) const {
  if (!sorted_) {
    std::sort(addresses_.begin(), addresses_.end(), AddressLess);
    sorted_ = true;
  }
  return std::binary_search(addresses_.begin(), addresses_.end(), a,
                            AddressLess);
}

void SeenBySet::Clear() {
  addresses_.clear();
  sorted_ = true;
}

}  // namespace zam
