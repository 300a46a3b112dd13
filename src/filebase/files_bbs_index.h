// What a run keeps of the files.bbs lists it has read, so that looking up
// a name a list does not hold (every file new to an area) costs one stat of
// the list instead of a read of all of it.
//
// For every list: the first words of all its lines, hashed without regard
// to case, and the identity the list had when they were read (size, time of
// the last write, file identity). A lookup compares that identity with the
// list's as it is now; when another program has changed the list since (an
// append, a rewrite, an edit that changed its size or time), the words are
// thrown away and the list read again. The index answers only "no line of
// the list starts with these names"; any other answer, and every rewrite,
// goes back to the list itself, so no write is ever made from what the
// index holds.
//
// Our own appends keep it current: they compare the identity while holding
// the list's lock, before writing, and record the new one after. Our own
// rewrites drop the list's words (the next lookup reads it again).
//
// A change that keeps the size, the time to the second and the file (an
// edit in place of the same length within one second) is not seen; it can
// only make a lookup miss the name so edited, never lose a line.
#ifndef ZAM_FILEBASE_FILES_BBS_INDEX_H_
#define ZAM_FILEBASE_FILES_BBS_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zam {

// The first word of a line as files.bbs lookups compare it: the characters
// up to the first blank or tab of the line's first `line_size` - 1
// characters; a lone "-" (a separator line of some lists) is no word.
std::string_view EntryWord(std::string_view line, size_t line_size);

class FilesBbsIndex {
 public:
  // Words kept over all lists; past it the lists used longest ago go.
  static constexpr size_t kDefaultMaxWords = size_t{1} << 18;

  explicit FilesBbsIndex(size_t max_words = kDefaultMaxWords);
  ~FilesBbsIndex();
  FilesBbsIndex(const FilesBbsIndex&) = delete;
  FilesBbsIndex& operator=(const FilesBbsIndex&) = delete;

  enum class Answer {
    kNoEntry,  // no line of the list starts with either name
    kNoList,   // the list does not exist
    kMaybe,    // a line starts with one of them: read the list
    kUnknown,  // the list could not be looked at: read it
  };

  // Whether the list at `list_path` (lines parsed up to `line_size` - 1
  // characters) can hold an entry of `name` or `replaced`; empty names
  // match nothing. Reads the list when its words are not known or the
  // list has changed since.
  [[nodiscard]] Answer Lookup(const std::string& list_path,
                              std::string_view name, std::string_view replaced,
                              size_t line_size);

  // After an append of `appended` (whole lines, each with its line end)
  // to the list at `list_path`: `before` is the list as seen under its
  // lock before the write, `after` as it is after the write, still under
  // the lock. The words stay known only when `before` is the list they
  // were read from (or an empty list), and then gain those of the new
  // lines.
  void NoteAppend(const std::string& list_path, const FileInfo& before,
                  const FileInfo& after, std::string_view appended,
                  size_t line_size);

  // Whether the list at `list_path`, being `now` (seen under its lock), is
  // the one an append followed by NoteAppend left: it then ends with a
  // line end, *crlf telling whether CR LF. False when that is not known.
  [[nodiscard]] bool KnownLineEnd(const std::string& list_path,
                                  const FileInfo& now, bool* crlf) const;

  // Drops what is known of the list at `list_path` (after a rewrite, or
  // an append that could not be followed).
  void Forget(const std::string& list_path);

  // Lists whose words are kept, and the words kept (for tests).
  size_t lists() const { return lists_.size(); }
  size_t words() const { return words_; }

 private:
  struct List;

  // Reads the list at `list_path` into *list; `seen` is what a stat of it
  // just before gave. False when it cannot.
  bool Read(const std::string& list_path, size_t line_size,
            const FileInfo& seen, List* list);
  void Trim(const std::string& keep);

  size_t max_words_;
  size_t words_ = 0;
  uint64_t clock_ = 0;
  std::map<std::string, List> lists_;
};

}  // namespace zam

#endif  // ZAM_FILEBASE_FILES_BBS_INDEX_H_
