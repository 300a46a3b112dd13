#include "tic/tic_file_name.h"

#include "core/wild_match.h"

namespace zam {

namespace {

bool IsDeviceName(std::string_view name) {
  // Windows opens the device for the base name whatever the extension, and
  // ignores blanks before the extension ("NUL .TXT").
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::string_view kFixed[] = {
      "CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
  for (std::string_view device : kFixed) {
    if (EqualsNoCase(base, device)) return true;
  }
  if (base.size() != 4) return false;
  const std::string_view stem = base.substr(0, 3);
  if (!EqualsNoCase(stem, "COM") && !EqualsNoCase(stem, "LPT")) return false;
  const unsigned char digit = static_cast<unsigned char>(base[3]);
  // Superscript one, two and three (code page 1252) count as digits too.
  return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 ||
         digit == 0xB3;
}

}  // namespace

FileNameFault CheckTicFileName(std::string_view name) {
  if (name.find_first_not_of(' ') == std::string_view::npos) {
    return FileNameFault::kEmpty;
  }
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return FileNameFault::kControlCharacter;
  }
  if (name.find_first_of("/\\") != std::string_view::npos) {
    return FileNameFault::kDirectoryPart;
  }
  if (name.find(':') != std::string_view::npos) return FileNameFault::kDrive;
  if (name.find_first_not_of(". ") == std::string_view::npos) {
    return FileNameFault::kDotName;
  }
  if (name.find_first_of("<>\"|?*") != std::string_view::npos) {
    return FileNameFault::kReservedCharacter;
  }
  if (IsDeviceName(name)) return FileNameFault::kDeviceName;
  // Moved or deleted, such a file would take the area's list with it,
  // be destroyed by the next rewrite, or carry another TIC (and its
  // password) to every link.
  // Windows drops trailing dots and blanks: "FILES.BBS ." is the list.
  std::string_view bare = name;
  while (!bare.empty() && (bare.back() == '.' || bare.back() == ' ')) {
    bare.remove_suffix(1);
  }
  if (EqualsNoCase(bare, "files.bbs")) return FileNameFault::kProgramFile;
  for (std::string_view ext : {".$$$", ".tic", ".bad"}) {
    if (bare.size() >= ext.size() &&
        EqualsNoCase(bare.substr(bare.size() - ext.size()), ext)) {
      return FileNameFault::kProgramFile;
    }
  }
  return FileNameFault::kNone;
}

const char* FileNameFaultText(FileNameFault fault) {
  switch (fault) {
    case FileNameFault::kNone:
      return "";
    case FileNameFault::kEmpty:
      return "is empty";
    case FileNameFault::kDirectoryPart:
      return "has a directory part";
    case FileNameFault::kDrive:
      return "has a drive or stream part";
    case FileNameFault::kDotName:
      return "is a directory name";
    case FileNameFault::kControlCharacter:
      return "holds a control character";
    case FileNameFault::kReservedCharacter:
      return "holds a wildcard or reserved character";
    case FileNameFault::kDeviceName:
      return "is a device name";
    case FileNameFault::kProgramFile:
      return "names a file the program keeps";
  }
  return "is not a file name";
}

}  // namespace zam
