/*
 * Reserves a TIC record's strings up front and clears it between TICs; a field omitted from Reset
 * would carry over.
 */
#include "tic/tic_file.h"

namespace zam {

TicFile::TicFile() {
  replaces.reserve(kTicReplacesMax);
  pw.reserve(kTicPasswordMax);
}

void TicFile::Reset() {
  from = FidoAddress();
  crc_present = false;
  crc = 0;
  replaces.clear();
  pw.clear();
  desc_lines.Clear();
  ldesc_lines.Clear();
  other_lines.Clear();
  path_lines.Clear();
  seenby_lines.Clear();
  seen_by.Clear();
}

}  // namespace zam
