/*
 * Chooses the outbound or netmail area for a zone, returning a pointer into the Config's own
 * vectors, good only until they change.
 */
#include "config/config.h"

namespace zam {

const OutboundEntry* Config::OutboundFor(int16_t zone) const {
  const OutboundEntry* fallback = nullptr;
  for (const OutboundEntry& entry : outbounds) {
    // Later statements stand first, so the latest one for a zone wins.
    if (entry.zone == zone) return &entry;
    if (entry.zone == 0 && fallback == nullptr) fallback = &entry;
  }
  return fallback;
}

const NetMailArea* Config::NetmailAreaForZone(int16_t zone) const {
  for (const NetMailArea& area : netmail_areas) {
    if (area.address.zone == zone) return &area;
  }
  return netmail_areas.empty() ? nullptr : &netmail_areas.front();
}

}  // namespace zam
