// The status of one file met by a run (the status byte of `NewFileRec`) and
// the texts that log lines and announcements show for it.
#ifndef ZAM_TIC_TIC_STATUS_H_
#define ZAM_TIC_TIC_STATUS_H_

#include <cstdint>

namespace zam {

enum class TicStatus : uint8_t {
  kAccepted = 0,
  kBadTicFile = 1,              // the TIC cannot be opened or is unusable
  kUnknownArea = 2,             // no such area and no automatic creation
  kPasswordMismatch = 3,        // the TIC's "Pw" differs from the link's
  kSenderNotLinked = 4,         // the sender is no link of the area
  kSenderReceiveOnly = 5,       // the link may only receive in this area
  kCrcError = 6,                // the file's CRC-32 differs from "CRC"
  kMissingFile = 7,             // the file named by the TIC is missing
  kForwardProblem = 8,          // forwarding to a link failed
  kCannotCopy = 9,              // copying the file into the area failed
  kCannotMove = 10,             // moving the file into the area failed
  kCannotRead = 11,             // the file cannot be read for its CRC
  kCannotCreateArea = 12,       // automatic creation of the area failed
  kNoCreateAuthorization = 13,  // the sender may not create areas
  kMissingForwardArea = 14,     // a tag-forward destination is undefined
  kCannotOpenDirectory = 15,    // the area directory cannot be made
  // The three sender checks with secure mode off: the file went on.
  kPasswordMismatchProceeding = 0x43,
  kSenderNotLinkedProceeding = 0x44,
  kSenderReceiveOnlyProceeding = 0x45,
  // The record is the note that an area was created, not a file.
  kAreaCreatedNote = 0x80,
};

// Added to a sender-check status when secure mode is off and the file is
// processed anyway.
inline constexpr uint8_t kTicStatusProceedingBit = 0x40;

// `base` with the proceeding bit added (kPasswordMismatch becomes
// kPasswordMismatchProceeding).
inline TicStatus ProceedingStatus(TicStatus base) {
  return static_cast<TicStatus>(static_cast<uint8_t>(base) |
                                kTicStatusProceedingBit);
}

// True for kAccepted and for every status with the proceeding bit: the file
// was placed and is announced in its area.
inline bool FileWasPlaced(TicStatus s) {
  const uint8_t code = static_cast<uint8_t>(s);
  return code == 0 || (code & kTicStatusProceedingBit) != 0;
}

// The text of `status` ("Bad Tic File", "Password Mismatch, proceeding").
// kAccepted, kMissingFile and kAreaCreatedNote have no text of their own
// (their messages are built elsewhere) and give ""; a code outside the
// table gives "Undefined Error". Never null.
const char* TicStatusText(TicStatus status);

}  // namespace zam

#endif  // ZAM_TIC_TIC_STATUS_H_
