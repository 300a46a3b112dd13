// What placing and forwarding a file needs from the run: the configuration,
// the outbound, the run's TIC numbers and its list of new files. A toss or
// hatch builds one and hands it down instead of keeping globals.
#ifndef ZAM_TIC_TOSS_CONTEXT_H_
#define ZAM_TIC_TOSS_CONTEXT_H_

#include "config/config.h"
#include "filebase/files_bbs.h"
#include "outbound/outbound.h"
#include "tic/new_file_rec.h"
#include "tic/run_report.h"
#include "tic/tic_number.h"

namespace zam {

struct TossContext {
  Config& config;
  const Outbound& outbound;
  TicNumberCounter& tic_numbers;
  NewFileList& new_files;       // the run's records, in processing order
  RunReport* report = nullptr;  // the RunReport, when one is configured
  // What the run knows of the files.bbs lists it has read, or none.
  FilesBbsIndex* files_bbs_index = nullptr;
  // The hold directory of the TICs written, and its host path (HostPath),
  // resolved once for all the flow-file lines naming them.
  std::string hold_dir = {};
  std::string hold_host_dir = {};

  // The MultiLineDesc setting, as the files.bbs operations take it.
  ContinuationStyle continuation() const {
    return ContinuationStyle{config.multi_line_desc_count,
                             config.multi_line_desc_char};
  }
};

}  // namespace zam

#endif  // ZAM_TIC_TOSS_CONTEXT_H_
