/*
 * Searches the system's own addresses front to back, so the earliest entry added wins; results
 * point into the vector, and a later Add may invalidate them.
 */
#include "core/aka_table.h"

namespace zam {

const FidoAddress* AkaTable::FindAka(std::string_view text) const {
  FidoAddress a;
  if (ParseAddress(text, &a) < 0) return nullptr;
  return Find(a);
}

const FidoAddress* AkaTable::Find(const FidoAddress& a) const {
  for (const FidoAddress& aka : akas_) {
    if (aka == a) return &aka;
  }
  return nullptr;
}

const FidoAddress& AkaTable::DefaultAkaFor(const FidoAddress& a) const {
  for (const FidoAddress& aka : akas_) {
    if (aka.zone == a.zone) return aka;
  }
  return Main();
}

}  // namespace zam
