#include "tic/tic_writer.h"

#include <memory>

#include "core/file_names.h"
#include "core/log.h"
#include "core/version.h"
#include "platform/host.h"

namespace zam {

namespace {

// Every name from the first number is tried at most once.
constexpr uint64_t kHoldNames = 1000000;

// Appends the LF-ended lines of a verbatim group with CR LF line ends, as
// text mode writes them.
void AppendGroup(std::string_view lines, std::string* out) {
  ForEachTicLine(lines, [out](std::string_view line) {
    out->append(line);
    out->append("\r\n");
  });
}

// "%02d" of 0 to 99.
void AppendTwoDigits(int v, std::string* out) {
  out->push_back(static_cast<char>('0' + v / 10));
  out->push_back(static_cast<char>('0' + v % 10));
}

// "%08lX".
std::string Hex8(uint32_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4)
    out[static_cast<size_t>(i)] = kDigits[v & 0xF];
  return out;
}

void AppendLine(std::string_view keyword, std::string_view value,
                std::string* out) {
  out->append(keyword);
  out->push_back(' ');
  out->append(value);
  out->append("\r\n");
}

}  // namespace

std::string FormatPathTime(int64_t t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed",
                                          "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                            "May", "Jun", "Jul", "Aug",
                                            "Sep", "Oct", "Nov", "Dec"};
  int64_t days = t / 86400;
  int64_t secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  // 1970-01-01 was a Thursday.
  const int weekday = static_cast<int>(((days % 7) + 11) % 7);
  // Civil date from a day count (the proleptic Gregorian calendar), in
  // eras of 400 years starting on 1 March.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // Written by hand: it is formed for every TIC a toss writes.
  std::string out;
  out.reserve(32);
  out += kDays[weekday];
  out += ' ';
  out += kMonths[month - 1];
  out += ' ';
  AppendTwoDigits(static_cast<int>(day), &out);
  out += ' ';
  AppendTwoDigits(static_cast<int>(secs / 3600), &out);
  out += ':';
  AppendTwoDigits(static_cast<int>(secs / 60 % 60), &out);
  out += ':';
  AppendTwoDigits(static_cast<int>(secs % 60), &out);
  out += ' ';
  out += std::to_string(year);
  out += " UTC";
  return out;
}

std::string FormatOutgoingTic(const TicFile& tic, const NewFileRec& rec,
                              const FidoAddress& aka,
                              const FidoAddress& destination,
                              std::string_view password, int64_t now) {
  const std::string aka_text = FormatAddressShort(aka);
  std::string out;
  out.reserve(512 + tic.desc_lines.size() + tic.ldesc_lines.size() +
              tic.other_lines.size() + tic.path_lines.size() +
              tic.seenby_lines.size());
  AppendLine("Area", rec.area_tag, &out);
  AppendLine("Origin", FormatAddressShort(rec.origin), &out);
  AppendLine("From", aka_text, &out);
  AppendLine("File", rec.file_name, &out);
  AppendGroup(tic.desc_lines.text(), &out);
  if (tic.crc_present) {
    AppendLine("CRC", Hex8(tic.crc), &out);
  }
  out += "Created by ";
  out += kProgramVersion;
  out += "\r\n";
  AppendGroup(tic.other_lines.text(), &out);
  AppendGroup(tic.ldesc_lines.text(), &out);
  if (!tic.replaces.empty()) AppendLine("Replaces", tic.replaces, &out);
  AppendGroup(tic.path_lines.text(), &out);
  out += "Path ";
  out += aka_text;
  out += ' ';
  out += std::to_string(static_cast<unsigned long long>(now < 0 ? 0 : now));
  out += ' ';
  out += FormatPathTime(now);
  out += "\r\n";
  AppendGroup(tic.seenby_lines.text(), &out);
  if (!tic.seen_by.Contains(aka)) AppendLine("Seenby", aka_text, &out);
  if (destination.point != 0) {
    AppendLine("Seenby", FormatAddressShort(destination), &out);
  }
  if (!password.empty()) AppendLine("Pw", password, &out);
  return out;
}

bool WriteHoldTic(std::string_view hold_dir, TicNumberCounter* numbers,
                  int64_t now, std::string_view text, std::string* path) {
  Host& host = CurrentHost();
  OpenOptions options;
  options.access = Access::kWrite;
  options.disposition = Disposition::kCreateNew;
  // No sharing lock: the name is new (exclusive creation) and nobody
  // learns it before the file is closed and attached, so there is nobody
  // to keep out, and each of the many TICs of a toss saves its locking.
  options.share = Share::kDenyNone;
  uint64_t number = numbers->First(now);
  for (uint64_t tries = 0; tries < kHoldNames; ++tries, ++number) {
    numbers->Tried(number);
    std::string candidate = MakeTicHoldPath(hold_dir, number);
    IoError error = IoError::kOk;
    std::unique_ptr<File> file = host.Open(candidate, options, &error);
    if (!file) {
      if (error == IoError::kExists) continue;  // still waiting to be sent
      break;
    }
    const IoError write_error = file->Write(text.data(), text.size());
    const IoError close_error = file->Close();
    if (write_error == IoError::kOk && close_error == IoError::kOk) {
      *path = std::move(candidate);
      return true;
    }
    (void)host.Remove(candidate);
    break;
  }
  LogScreen("!Disk Full !\n");
  return false;
}

}  // namespace zam
