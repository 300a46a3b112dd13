// The TIC written for each system a file is forwarded to, and its file in
// the hold directory.
//
// Lines, in this order (CR LF line ends; addresses in their short form):
//   Area <tag>                     from the file's NewFileRec
//   Origin <address>
//   From <aka>                     our address towards this recipient
//   File <name>
//   the Desc lines, verbatim
//   CRC <%08lX>                    only when the received TIC had one
//   Created by ZAM NT 2.34
//   the other (unknown) lines, verbatim
//   the Ldesc lines, verbatim
//   Replaces <name>                only when one was given
//   the Path lines, verbatim
//   Path <aka> <seconds> <%a %b %d %H:%M:%S %Y> UTC
//   the Seenby lines, verbatim (with the recipients of this forwarding)
//   Seenby <aka>                   only when the aka is not in the set
//   Seenby <destination>           only when the destination is a point
//   Pw <password>                  only when the link has one
// "Created", "To" and "Dest" of the received TIC are never passed on.
#ifndef ZAM_TIC_TIC_WRITER_H_
#define ZAM_TIC_TIC_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "core/fido_address.h"
#include "tic/new_file_rec.h"
#include "tic/tic_file.h"
#include "tic/tic_number.h"

namespace zam {

// "%a %b %d %H:%M:%S %Y UTC" of `t` (seconds since 1970) in UTC, with
// English names: 820454400 gives "Mon Jan 01 00:00:00 1996 UTC".
std::string FormatPathTime(int64_t t);

// The text of the TIC for `destination`, as listed at the top of this file.
// `password` is the link's ("" for none); `now` goes into the Path line.
std::string FormatOutgoingTic(const TicFile& tic, const NewFileRec& rec,
                              const FidoAddress& aka,
                              const FidoAddress& destination,
                              std::string_view password, int64_t now);

// FormatOutgoingTic for the many recipients of one forwarding: what all
// their TICs share (with the Seenby lines of every recipient) is put
// together once. `tic` must outlive the formatter and keep its lines.
class OutgoingTicFormatter {
 public:
  OutgoingTicFormatter(const TicFile& tic, const NewFileRec& rec);
  // As FormatOutgoingTic(tic, rec, aka, destination, password, now).
  std::string Format(const FidoAddress& aka, const FidoAddress& destination,
                     std::string_view password, int64_t now) const;

 private:
  const TicFile& tic_;
  std::string head_;    // Area, Origin
  std::string middle_;  // File up to the received Path lines
  std::string seenby_;  // the Seenby lines
  // The time text of the last Path line: the same second for most TICs.
  mutable int64_t time_of_text_ = 0;
  mutable std::string time_text_;
};

// Writes `text` as a new TIC in `hold_dir` (ending in a separator, or empty
// for the current directory) under the first free name "TK%06lu.TIC" from
// `numbers`->First(now) on, taken by exclusive creation so that no TIC
// waiting to be sent is ever overwritten. Sets *path and returns true.
// On failure logs "!Disk Full !", removes what was written and returns
// false; the TIC is then never attached half written.
[[nodiscard]] bool WriteHoldTic(std::string_view hold_dir,
                                TicNumberCounter* numbers, int64_t now,
                                std::string_view text, std::string* path);

}  // namespace zam

#endif  // ZAM_TIC_TIC_WRITER_H_
