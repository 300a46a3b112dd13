// The outbound settings of a configuration.
#ifndef ZAM_OUTBOUND_OUTBOUND_SETTINGS_H_
#define ZAM_OUTBOUND_OUTBOUND_SETTINGS_H_

#include "config/config.h"
#include "outbound/outbound.h"

namespace zam {

// What the outbound needs from `config`: its OutBound statements, the main
// address's zone, BusyFlags and the pending-attach file.
OutboundSettings OutboundSettingsFor(const Config& config);

}  // namespace zam

#endif  // ZAM_OUTBOUND_OUTBOUND_SETTINGS_H_
