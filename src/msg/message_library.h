// The message-base library's lifetime in a run: opened once by the run
// driver before anything writes or reads a message, closed by the
// end-of-run routine.
#ifndef ZAM_MSG_MESSAGE_LIBRARY_H_
#define ZAM_MSG_MESSAGE_LIBRARY_H_

namespace zam {

// Opens the library (requested version 0, default zone 0). False when it
// refuses (the run ends with exit code 250).
[[nodiscard]] bool OpenMessageLibrary();
// Closes it. False when it was not open or refuses.
[[nodiscard]] bool CloseMessageLibrary();

}  // namespace zam

#endif  // ZAM_MSG_MESSAGE_LIBRARY_H_
