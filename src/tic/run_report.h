// The run report: one JSON object per line for every TIC and hatched file
// of a run, and one at the end, appended to the file the "RunReport"
// statement names, for monitoring scripts that should not parse the log.
//
//   {"time":"2026-12-19T03:30:00Z","tic":"A.TIC","area":"TEST",
//    "file":"F.ZIP","size":18,"crc":"1A2B3C4D","from":"2:5020/2",
//    "status":"ok","sent":["2:5020/3"],"queued":[]}
//   {"time":"...","run":"end","exit":1,"tics":1,"placed":1,"refused":0}
//
// Each line goes to the file in one write, so a reader never sees half of
// one; a line that cannot be written is reported once on the log.
#ifndef ZAM_TIC_RUN_REPORT_H_
#define ZAM_TIC_RUN_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/fido_address.h"
#include "tic/new_file_rec.h"
#include "tic/tic_file.h"

namespace zam {

class RunReport {
 public:
  // A report appended to `path`; the file is opened for each line.
  explicit RunReport(std::string path);

  // Starts the record of the next file: no attachments noted yet.
  void BeginFile();
  // `address` was attached the current file; `queued`: it was busy and the
  // attachment waits in the pending-attach file.
  void NoteAttached(const FidoAddress& address, bool queued);

  // The line of one TIC (`tic_name`; empty for a hatched file, whose "tic"
  // is then null) with its
  // record and the TIC as read. "status" is "ok" for a placed file, else
  // the status text ("Missing File" for a missing one).
  void AddFile(std::string_view tic_name, const NewFileRec& rec,
               const TicFile& tic);
  // The line of a TIC kept in the inbound for its file: status "waiting",
  // counted neither placed nor refused.
  void AddWaiting(std::string_view tic_name, const NewFileRec& rec,
                  const TicFile& tic);
  // The last line: "run": "end", the exit code and the counts.
  void AddEnd(int exit_code);

  int tics() const { return tics_; }
  int placed() const { return placed_; }
  int refused() const { return refused_; }

 private:
  void AddLine(std::string_view tic_name, const NewFileRec& rec,
               const TicFile& tic, std::string_view status);
  void Write(const std::string& line);

  std::string path_;
  std::vector<std::string> sent_;
  std::vector<std::string> queued_;
  int tics_ = 0;
  int placed_ = 0;
  int refused_ = 0;
  bool write_failed_ = false;
};

// `t` (seconds since 1970) as ISO 8601 in UTC: "2026-12-19T03:30:00Z".
std::string IsoUtcTime(int64_t t);

}  // namespace zam

#endif  // ZAM_TIC_RUN_REPORT_H_
