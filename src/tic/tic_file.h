// The working record of one TIC: the control values checked while the TIC
// is processed and the verbatim line groups that forwarding writes out
// again. A toss or hatch keeps one TicFile for the whole run and resets it
// before each TIC, so its buffers are allocated once.
#ifndef ZAM_TIC_TIC_FILE_H_
#define ZAM_TIC_TIC_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/fido_address.h"
#include "tic/seen_by_set.h"
#include "tic/tic_line_buffer.h"

namespace zam {

// Longest "Replaces" and "Pw" values kept; longer ones are cut.
inline constexpr size_t kTicReplacesMax = 259;
inline constexpr size_t kTicPasswordMax = 79;
// Longest description text built from a TIC (announcements, files.bbs).
inline constexpr size_t kDescriptionWorkSize = 4096;

struct TicFile {
  TicFile();

  // Back to the state of a new record: From zeros, no CRC, Replaces and Pw
  // empty, every line buffer empty, the seen-by set cleared.
  void Reset();

  FidoAddress from;          // the sending system
  bool crc_present = false;  // a "CRC" line was read (or one was computed)
  uint32_t crc = 0;          // the CRC-32 of the file as stated
  std::string replaces;      // a file the new one replaces; empty: none
  std::string pw;            // the TIC's password; empty: none. Never logged.
  TicLineBuffer desc_lines{kTicLinesCapacity};     // "Desc" lines
  TicLineBuffer ldesc_lines{kTicLinesCapacity};    // "Ldesc" lines
  TicLineBuffer other_lines{kTicLinesCapacity};    // unknown keywords
  TicLineBuffer path_lines{kTicLinesCapacity};     // "Path" lines
  TicLineBuffer seenby_lines{kTicSeenbyCapacity};  // "Seenby" lines
  SeenBySet seen_by;  // the addresses of the "Seenby" lines
};

}  // namespace zam

#endif  // ZAM_TIC_TIC_FILE_H_
