#include "tic/tic_file_lookup.h"

#include <cctype>
#include <vector>

#include "core/crc32.h"
#include "core/log.h"
#include "core/path.h"
#include "core/wild_match.h"
#include "tic/log_text.h"

namespace zam {

namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsPlainFile(const FileInfo& info) {
  return !info.is_symlink && !info.is_directory && !info.is_device &&
         !info.is_special;
}

bool HasCrc(const std::string& path, uint32_t crc) {
  uint32_t got = 0;
  return FileCrc32(path, &got) && got == crc;
}

}  // namespace

bool IsRenamedName(std::string_view candidate, std::string_view file_name) {
  if (file_name.empty()) return false;
  if (candidate.size() > file_name.size() + 1 &&
      EqualsNoCase(candidate.substr(0, file_name.size()), file_name) &&
      candidate[file_name.size()] == '.') {
    const std::string_view digits = candidate.substr(file_name.size() + 1);
    bool all_digits = true;
    for (char c : digits) {
      all_digits = all_digits && std::isdigit(static_cast<unsigned char>(c));
    }
    if (all_digits) return true;
  }
  // The last character of an extension: the name needs a dot before it.
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 ||
      dot + 1 >= file_name.size() || candidate.size() != file_name.size()) {
    return false;
  }
  const size_t last = file_name.size() - 1;
  return EqualsNoCase(candidate.substr(0, last), file_name.substr(0, last)) &&
         Lower(candidate[last]) != Lower(file_name[last]);
}

LocatedTicFile LookUpTicFile(std::string_view dir, std::string_view file_name,
                             std::optional<uint32_t> crc,
                             std::optional<uint64_t> size, bool check_crc) {
  LocatedTicFile own;
  own.path = JoinPath(dir, file_name);
  const bool own_exists =
      CurrentHost().LinkStat(own.path, &own.info) == IoError::kOk &&
      !own.info.is_directory;
  if (own_exists) own.result = TicFileLookup::kFound;
  // Without CRC checks the file under its name is taken as it is; so is a
  // name that is no plain file, which the toss refuses unread.
  if (!crc || (own_exists && (!check_crc || !IsPlainFile(own.info)))) {
    return own;
  }
  if (own_exists) {
    // The usual case: the file under its name is the TIC's. Its CRC is
    // what the toss checks next, so it is computed once, here.
    uint32_t got = 0;
    if (FileCrc32(own.path, &got)) {
      own.crc = got;
      if (got == *crc) return own;
    }
  }

  std::vector<DirEntry> candidates;
  if (CurrentHost().ListMatching(
          dir,
          [&](std::string_view name) { return IsRenamedName(name, file_name); },
          &candidates) != IoError::kOk ||
      candidates.empty()) {
    return own;
  }
  for (DirEntry& entry : candidates) {
    if (!IsPlainFile(entry.info)) continue;  // never read through a link
    if (size && entry.info.size != *size) continue;
    LocatedTicFile renamed;
    renamed.path = JoinPath(dir, entry.name);
    if (!HasCrc(renamed.path, *crc)) continue;
    renamed.result = TicFileLookup::kRenamed;
    renamed.info = entry.info;
    renamed.crc = *crc;
    return renamed;
  }
  return own;
}

bool TakeRenamedFile(std::string_view dir, std::string_view file_name,
                     LocatedTicFile* located) {
  const std::string target = JoinPath(dir, file_name);
  FileInfo info;
  if (CurrentHost().Stat(target, &info) == IoError::kOk) {
    // The older file of that name moves aside the way binkd would have
    // named it, so that its own TIC still finds it.
    for (int n = 1; n < 10000; ++n) {
      const std::string aside = target + "." + std::to_string(n);
      if (CurrentHost().Stat(aside, &info) == IoError::kOk) continue;
      if (CurrentHost().Rename(target, aside, /*replace=*/false) !=
          IoError::kOk) {
        LogScreen("!Error: cannot rename %s to %s\n", target.c_str(),
                  aside.c_str());
        return false;
      }
      LogScreen("+Renamed %s to %s\n", LogText(FileNamePart(target)).c_str(),
                LogText(FileNamePart(aside)).c_str());
      break;
    }
  }
  if (CurrentHost().Rename(located->path, target, /*replace=*/false) !=
      IoError::kOk) {
    LogScreen("!Error: cannot rename %s to %s\n", located->path.c_str(),
              target.c_str());
    return false;
  }
  LogScreen("+Renamed %s to %s\n", LogText(FileNamePart(located->path)).c_str(),
            LogText(file_name).c_str());
  located->path = target;
  located->result = TicFileLookup::kFound;
  return true;
}

}  // namespace zam
