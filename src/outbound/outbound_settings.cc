/*
 * Copies the parts of `config` into one value; without any aka the main zone keeps its default, as
 * Main() is read only from a non-empty list.
 */
#include "outbound/outbound_settings.h"

namespace zam {

OutboundSettings OutboundSettingsFor(const Config& config) {
  OutboundSettings settings;
  for (const OutboundEntry& entry : config.outbounds) {
    settings.outbounds.push_back({entry.zone, entry.directory});
  }
  if (!config.akas.empty()) settings.main_zone = config.akas.Main().zone;
  settings.busy_flags = config.busy_flags;
  settings.pending_path = config.saved_attach_file;
  return settings;
}

}  // namespace zam
