/*
 * Turns the outcome of each TIC or hatched file into one JSON line appended to the report. For
 * each file the recipients are noted with NoteAttached, then AddFile or AddWaiting writes the line
 * through AddLine, which empties the two address lists for the next file. The counters run on over
 * all files and come out in AddEnd. A failed write is not passed back to the caller.
 */
#include "tic/run_report.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/log.h"
#include "platform/host.h"

namespace zam {

namespace {

using nlohmann::json;

// Strings from other systems may hold any bytes; the report stays valid
// JSON by replacing what is no UTF-8.
json Text(std::string_view s) { return json(std::string(s)); }

// The indent of -1 keeps the object on one line, as a format of one object per line needs. With
// its default handler dump would throw on bytes that are not UTF-8.
std::string Dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string IsoUtcTime(int64_t t) {
  using namespace std::chrono;
  const sys_seconds at{seconds{t}};
  // floor rounds down also before 1970, so the time of day is never negative: -1 gives
  // 1969-12-31T23:59:59Z.
  const sys_days day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{at - day};
  char text[64];
  std::snprintf(
      text, sizeof(text), "%04d-%02u-%02uT%02ld:%02ld:%02ldZ",
      static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
      static_cast<unsigned>(ymd.day()), static_cast<long>(hms.hours().count()),
      static_cast<long>(hms.minutes().count()),
      static_cast<long>(hms.seconds().count()));
  return text;
}

RunReport::RunReport(std::string path) : path_(std::move(path)) {}

void RunReport::BeginFile() {
  sent_.clear();
  queued_.clear();
}

void RunReport::NoteAttached(const FidoAddress& address, bool queued) {
  (queued ? queued_ : sent_).push_back(FormatAddressShort(address));
}

void RunReport::AddFile(std::string_view tic_name, const NewFileRec& rec,
                        const TicFile& tic) {
  ++tics_;
  if (FileWasPlaced(rec.status)) {
    ++placed_;
    AddLine(tic_name, rec, tic, "ok");
    return;
  }
  ++refused_;
  const char* text = rec.status == TicStatus::kMissingFile
                         ? "Missing File"
                         : TicStatusText(rec.status);
  AddLine(tic_name, rec, tic, text);
}

void RunReport::AddWaiting(std::string_view tic_name, const NewFileRec& rec,
                           const TicFile& tic) {
  // Counted here but in neither of the other two, so tics_ can exceed placed_ plus refused_.
  ++tics_;
  AddLine(tic_name, rec, tic, "waiting");
}

void RunReport::AddLine(std::string_view tic_name, const NewFileRec& rec,
                        const TicFile& tic, std::string_view status) {
  // This json type sorts its keys by name, so the order of the assignments below does not show in
  // the output.
  json line = json::object();
  line["time"] = IsoUtcTime(CurrentHost().Now());
  line["tic"] = tic_name.empty() ? json(nullptr) : json(Text(tic_name));
  line["area"] = Text(rec.area_tag);
  line["file"] = Text(rec.file_name);
  // A negative size is reported as null, while 0 stays a real size.
  line["size"] = rec.size < 0 ? json(nullptr) : json(rec.size);
  if (tic.crc_present) {
    // Eight hex digits and the closing zero byte; a CRC of 0x1A2B is written as 00001A2B.
    char crc[9];
    std::snprintf(crc, sizeof(crc), "%08lX",
                  static_cast<unsigned long>(tic.crc));
    line["crc"] = crc;
  } else {
    line["crc"] = nullptr;
  }
  // A hatched file comes from us: the address it is sent from.
  line["from"] = FormatAddressShort(tic_name.empty() ? rec.origin : tic.from);
  line["status"] = Text(status);
  line["sent"] = sent_;
  line["queued"] = queued_;
  Write(Dump(line));
  BeginFile();
}

void RunReport::AddEnd(int exit_code) {
  json line = json::object();
  line["time"] = IsoUtcTime(CurrentHost().Now());
  line["run"] = "end";
  line["exit"] = exit_code;
  line["tics"] = tics_;
  line["placed"] = placed_;
  line["refused"] = refused_;
  Write(Dump(line));
}

void RunReport::Write(const std::string& text) {
  const std::string line = text + "\n";
  OpenOptions options;
  options.access = Access::kWrite;
  // Creates the report when it is missing; with append, the lines of earlier runs stay.
  options.disposition = Disposition::kOpenAlways;
  options.append = true;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = CurrentHost().Open(path_, options, &error);
  if (file) error = file->Write(line.data(), line.size());
  if (file && error == IoError::kOk) error = file->Close();
  // Only the first failure is logged, but later lines are still tried.
  if (error != IoError::kOk && !write_failed_) {
    write_failed_ = true;
    LogScreen("!Error writing RunReport %s\n", path_.c_str());
  }
}

}  // namespace zam
