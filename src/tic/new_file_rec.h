// One record per file a run meets: per TIC tossed, per file hatched, per
// tag-forwarded copy, and one note per area created. Inbound processing or
// hatching builds the run's list; the announcements read it.
#ifndef ZAM_TIC_NEW_FILE_REC_H_
#define ZAM_TIC_NEW_FILE_REC_H_

#include <cstdint>
#include <list>
#include <string>

#include "core/fido_address.h"
#include "tic/tic_status.h"

namespace zam {

// NewFileRec::flags bits.
enum NewFileFlags : uint8_t {
  kNewFileAnnounced = 0x01,          // listed by an announcement already
  kNewFilePassthru = 0x02,           // the area is a passthru area
  kNewFileNotAnnounced = 0x04,       // keep out of area announcements
  kNewFileAreaCreated = 0x08,        // the area was created for this file
  kNewFileSingleDestination = 0x10,  // sent to `destination` only
};

// A fresh record has every field zero or empty.
struct NewFileRec {
  // From "Area"; for a note or a forwarded copy, the tag concerned. Empty
  // when the TIC named none.
  std::string area_tag;
  // From "File"; for a TIC the reader rejected, the TIC's own name.
  std::string file_name;
  // Size of the received file in bytes; negative when it is missing. 64-bit
  // so that files of 2 GB and more are not taken for missing ones.
  int64_t size = 0;
  FidoAddress origin;  // from "Origin"; zeros when absent
  // The announcement text (FormatAnnounceDescription) or a note's text.
  std::string description;
  TicStatus status = TicStatus::kAccepted;
  uint8_t flags = 0;        // NewFileFlags
  FidoAddress destination;  // meaningful with kNewFileSingleDestination
};

// The run's records in processing order. A std::list because the tosser
// and tag forwarding append further records (notes, forwarded copies)
// while they hold a reference to the record of the current TIC; a list
// never moves its elements.
using NewFileList = std::list<NewFileRec>;

}  // namespace zam

#endif  // ZAM_TIC_NEW_FILE_REC_H_
