/*
 * Maps a status to fixed English text through one switch, for log lines such as those of TossTic;
 * the literals last for the whole program, so callers may keep the pointer and must not free it.
 */
#include "tic/tic_status.h"

namespace zam {

const char* TicStatusText(TicStatus status) {
  // Without a default label, a compiler that checks enum switches can report a status added
  // without a text.
  switch (status) {
    case TicStatus::kAccepted:
    case TicStatus::kMissingFile:
    case TicStatus::kAreaCreatedNote:
      return "";
    case TicStatus::kBadTicFile:
      return "Bad Tic File";
    case TicStatus::kUnknownArea:
      return "Unknown Area";
    case TicStatus::kPasswordMismatch:
      return "Password Mismatch";
    case TicStatus::kSenderNotLinked:
      return "Sender Not Linked";
    case TicStatus::kSenderReceiveOnly:
      return "Sender is Receive Only";
    case TicStatus::kCrcError:
      return "CRC error";
    case TicStatus::kForwardProblem:
      return "Forward Problem";
    case TicStatus::kCannotCopy:
      return "Cannot Copy";
    case TicStatus::kCannotMove:
      return "Cannot Move";
    case TicStatus::kCannotRead:
      return "Cannot Read";
    case TicStatus::kCannotCreateArea:
      return "Cannot Create Area";
    case TicStatus::kNoCreateAuthorization:
      return "Missing authorization to create new Area";
    case TicStatus::kMissingForwardArea:
      return "Missing Forward Area";
    case TicStatus::kCannotOpenDirectory:
      return "Cannot open new directory";
    // The proceeding bit is not masked off, so a combined code needs its own case: 3 | 0x40 is
    // 0x43.
    case TicStatus::kPasswordMismatchProceeding:
      return "Password Mismatch, proceeding";
    case TicStatus::kSenderNotLinkedProceeding:
      return "Sender Not Linked, proceeding";
    case TicStatus::kSenderReceiveOnlyProceeding:
      return "Sender is Receive Only, proceeding";
  }
  // Reached by a value with no case, such as ProceedingStatus(kCrcError): 6 | 0x40 is 0x46.
  return "Undefined Error";
}

}  // namespace zam
