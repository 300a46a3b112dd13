// The check that a file name written by a remote system ("File" and
// "Replaces" of a TIC) is a bare name that can only mean a file in the
// directory the program puts it in: it never reaches another directory, a
// drive, a device or a stream.
#ifndef ZAM_TIC_TIC_FILE_NAME_H_
#define ZAM_TIC_TIC_FILE_NAME_H_

#include <string_view>

namespace zam {

enum class FileNameFault {
  kNone = 0,           // a bare, safe name
  kEmpty,              // nothing, or only blanks
  kDirectoryPart,      // holds '/' or '\'
  kDrive,              // holds ':' (a drive "X:" or an NTFS stream)
  kDotName,            // only dots (and blanks): ".", "..", "..."
  kControlCharacter,   // a character below 0x20, or 0x7F
  kReservedCharacter,  // one of < > " | ? *, which Windows names never hold
  kDeviceName,         // CON, PRN, AUX, NUL, COM0-9, LPT0-9, CLOCK$,
                       // CONIN$, CONOUT$, with or without an extension
  kProgramFile,        // a name of the program's own files in the inbound
                       // and the areas: files.bbs (any case), a
                       // temporary "*.$$$", a TIC "*.TIC" or "*.BAD"
};

// Why `name` may not be used as a file name from outside; kNone when it
// may.
FileNameFault CheckTicFileName(std::string_view name);

// A short English text for log lines ("has a directory part"); "" for
// kNone.
const char* FileNameFaultText(FileNameFault fault);

}  // namespace zam

#endif  // ZAM_TIC_TIC_FILE_NAME_H_
