// Max.Prm, the compiled system parameters of a Maximus BBS: where its file
// base, its control files and its echo-toss log live. Read only.
//
// Two layouts exist: the DOS/OS2 one and the one the Unix port writes on
// x86_64, whose fields after 0x1FF sit 3 bytes lower (and whose file area
// data and file records are laid out differently, see MaxLayout). The
// layout is recognised from the file itself: its heap offset (the size of
// the fixed part) and the texts the pointers reach.
#ifndef ZAM_FILEBASE_MAX_PRM_H_
#define ZAM_FILEBASE_MAX_PRM_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zam {

enum class MaxLayout {
  kDos,   // DOS/OS2 Maximus 3.0x: area overrides of 8 bytes, records of 64
  kUnix,  // Maximus/UNIX on x86_64: overrides of 12 bytes, records of 68
};

// "DOS/OS2" or "Unix x86_64", for log lines.
const char* MaxLayoutName(MaxLayout layout);

// Max.Prm flag bit: the file base is built with list type "check files on
// disk" for areas that name none.
inline constexpr uint16_t kMaxPrmCheckFilesDefault = 0x0200;

// The longest heap text taken (a path of the system).
inline constexpr size_t kMaxPrmTextLimit = 259;

enum class MaxPrmResult {
  kOk,
  kCannotRead,     // missing, unreadable or a short read
  kNotMaxPrm,      // the first byte is not 'M' or the version is not 9
  kUnknownLayout,  // neither layout fits: heap offset or texts out of reach
};

class MaxPrmFile {
 public:
  // Reads `path`, with ".PRM" added when its file-name part has no
  // extension (opened denying writers, retrying while another program
  // holds it), and decodes it as Parse() does.
  [[nodiscard]] MaxPrmResult Load(std::string_view path);
  // Decodes a whole file image. Every text is bounds-checked: a heap
  // offset, or a text without its NUL inside the image or longer than
  // kMaxPrmTextLimit, fails the layout that reads it.
  [[nodiscard]] MaxPrmResult Parse(std::string_view image);

  // Valid after kOk.
  MaxLayout layout() const { return layout_; }
  uint16_t flags() const { return flags_; }
  // Names are appended to it directly: it ends in a separator (or is
  // empty).
  const std::string& system_path() const { return system_path_; }
  const std::string& echo_toss_log() const { return echo_toss_log_; }
  // The file area data, ".DAT" added when it has no extension.
  const std::string& file_area_path() const { return file_area_path_; }

  // The system directory followed by "MaxFiles.Idx", "Unifiles.Idx" and
  // "FileBase.Bsy".
  std::string MaxFilesIdxPath() const;
  std::string UnifilesIdxPath() const;
  std::string FileBaseLockPath() const;

 private:
  MaxLayout layout_ = MaxLayout::kDos;
  uint16_t flags_ = 0;
  std::string system_path_;
  std::string echo_toss_log_;
  std::string file_area_path_;
};

}  // namespace zam

#endif  // ZAM_FILEBASE_MAX_PRM_H_
