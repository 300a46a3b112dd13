// Re-sending the attachments queued while their destinations were busy.
#ifndef ZAM_OUTBOUND_RESEND_PENDING_H_
#define ZAM_OUTBOUND_RESEND_PENDING_H_

#include "core/exit_code.h"
#include "outbound/outbound.h"

namespace zam {

// Called by the run driver once per run, after the configuration is read
// and before any command or tossing.
//
// The pending-attach file P is renamed to its work copy W (".SA$") and W is
// handled record by record: with BusyFlags each destination's flag is
// taken; a busy destination gets its record queued in P again, the others
// get the line in their flow file; every record handled logs "+ReSent-to".
// W is deleted at the end.
//
// A W found at the start was left by a run that ended while re-sending:
// "!%s present: recovering from previous abortion" is logged, P (which then
// holds only records queued again from W) is discarded and W is handled
// from its beginning. A kill therefore loses no attach; it can write the
// lines of the records handled before it a second time.
//
// No record is dropped because of a passing failure: a flow file that
// cannot be written gets its record queued in P again. Records that can
// never be attached (illegal zone, unusable path) are dropped with their
// log line; so is a record with a path longer than kMaxPendingPath.
//
// Results:
//   Continue                       done (also when there was nothing)
//   Stop(ExitCode::kOutboundRecovery)  P cannot be renamed to W or W
//       cannot be opened (logged); or a record cannot be queued again, or
//       W cannot be deleted afterwards: W is then left in place, so that
//       the next run recovers from it and nothing queued meanwhile is lost.
//   Stop(ExitCode::kFatalConfig)   a record needs an outbound and none is
//       configured ("No outbound found in cfgs !" on the console); W kept.
RunStatus ResendPending(const Outbound& outbound);

}  // namespace zam

#endif  // ZAM_OUTBOUND_RESEND_PENDING_H_
