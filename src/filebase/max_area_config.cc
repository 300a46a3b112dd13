/*
 * Reads the two Maximus statements and adds FileArea blocks to the control file they name.
 * ParseStatement picks the parser by keyword, and each parser accepts its statement once. AddArea
 * then uses the stored path, division and access text: it reads the whole file, lets
 * InsertFileAreaText build the new text in memory and swaps it in through a FileReplacer. The
 * level and keys are only stored for callers and do not go into the block.
 */
#include "filebase/max_area_config.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/file_ops.h"
#include "core/file_replacer.h"
#include "core/log.h"
#include "core/wild_match.h"
#include "filebase/max_area_control.h"

namespace zam {

namespace {

constexpr size_t kMaxPath = 259;
constexpr size_t kMaxText = 99;

}  // namespace

// Keywords match in any letter case. An empty line yields no token and is left to other parsers.
StatementResult MaxAreaConfig::ParseStatement(std::string_view line) {
  std::string_view pos = line;
  std::optional<std::string> keyword = NextToken(&pos);
  if (!keyword) return StatementResult::kNotMine;
  if (EqualsNoCase(*keyword, "MaxAreaAdd")) return ParseAdd(pos);
  if (EqualsNoCase(*keyword, "MaxAreaCompile")) return ParseCompile(pos);
  return StatementResult::kNotMine;
}

// All checks run before the first member is set, so a refused statement leaves the object as it
// was and a later correct one can still be taken.
StatementResult MaxAreaConfig::ParseAdd(std::string_view args) {
  if (defined_) return StatementResult::kWrong;
  std::optional<std::string> control_file = NextToken(&args);
  std::optional<std::string> level_word = NextToken(&args);
  std::optional<std::string> access = NextToken(&args);
  if (!control_file || !level_word || !access) return StatementResult::kWrong;
  if ((*level_word)[0] < '0' || (*level_word)[0] > '9') {
    return StatementResult::kWrong;
  }
  uint32_t keys = 0;
  // Keys are optional. "20/ab8" sets the bits of A, B and 8; a repeated key changes nothing, and
  // KeyBit's 0 marks an invalid character.
  size_t slash = level_word->find('/');
  if (slash != std::string::npos) {
    for (char c : level_word->substr(slash + 1)) {
      uint32_t bit = KeyBit(c);
      if (bit == 0) return StatementResult::kWrong;
      keys |= bit;
    }
  }
  uint32_t level = 0;
  for (char c : *level_word) {
    if (c < '0' || c > '9') break;
    // Capping at each digit keeps the sum far from overflow and makes the cast to 16 bits
    // lossless: "70000" reaches 7000, then is held at 65535.
    level = std::min<uint32_t>(level * 10 + (c - '0'), 0xFFFF);
  }
  defined_ = true;
  control_file_ = CutText(std::move(*control_file), kMaxPath);
  level_ = static_cast<uint16_t>(level);
  keys_ = keys;
  access_ = CutText(std::move(*access), kMaxText);
  if (std::optional<std::string> division = NextToken(&args)) {
    division_ = CutText(std::move(*division), kMaxText);
  }
  return StatementResult::kDone;
}

StatementResult MaxAreaConfig::ParseCompile(std::string_view args) {
  if (compile_given_) return StatementResult::kWrong;
  // A separate flag is needed because an empty command is accepted and still counts as the one
  // statement.
  compile_given_ = true;
  compile_command_ = RestOfLineStatic(&args).value_or("");
  return StatementResult::kDone;
}

MaxAreaConfig::AddResult MaxAreaConfig::AddArea(std::string_view tag,
                                                std::string_view description,
                                                std::string_view download) {
  if (!defined_) return AddResult::kDone;
  const char* const file = control_file_.c_str();
  OpenOptions read;
  // Other writers are shut out from the read until `in` is reset, so `updated` is based on current
  // text.
  read.share = Share::kDenyWrite;
  std::unique_ptr<File> in =
      OpenSharedRetry(control_file_, read, kRetriesFilesBbs);
  std::string text;
  uint64_t size = 0;
  if (!in || in->Size(&size) != IoError::kOk ||
      ReadAt(in.get(), 0, static_cast<size_t>(size), &text) != IoError::kOk) {
    LogScreen("!Cannot read %s\n", file);
    return AddResult::kFailed;
  }
  std::string updated;
  int line = 0;
  switch (InsertFileAreaText(
      text, division_, MakeFileAreaBlock(tag, description, download, access_),
      &updated, &line)) {
    case InsertAreaResult::kDone:
    // Both results leave usable text in `updated`; the remaining cases return before anything is
    // written.
    case InsertAreaResult::kDivisionFound:
      break;
    case InsertAreaResult::kEndWithoutBegin:
      LogScreen("!%s(%d): FileDivisionEnd without FileDivisionBegin\n", file,
                line);
      return AddResult::kFailed;
    case InsertAreaResult::kBeginWithoutEnd:
      LogScreen("!%s: FileDivisionBegin without FileDivisionEnd\n", file);
      return AddResult::kFailed;
    case InsertAreaResult::kBadBegin:
      LogScreen(
          "!%s(%d): FileDivisionBegin without a name or nested too "
          "deep\n",
          file, line);
      return AddResult::kFailed;
  }
  // The reader keeps the file from changing until it is replaced.
  FileReplacer replacer(control_file_, ".BAK");
  File* out = replacer.Begin();
  bool ok = out != nullptr &&
            out->Write(updated.data(), updated.size()) == IoError::kOk;
  // Closed before Commit, because an open handle can keep the file from being replaced. This
  // happens after a failed write too.
  in.reset();
  // After a failed Begin or Write, Commit is not called and the control file keeps its old
  // content.
  ok = ok && replacer.Commit() == IoError::kOk;
  if (!ok) {
    LogScreen("!Cannot write %s\n", file);
    return AddResult::kFailed;
  }
  // Set only after a successful replacement, so a run without MaxAreaAdd or with failures alone
  // leaves it false.
  areas_added_ = true;
  return AddResult::kDone;
}

}  // namespace zam
