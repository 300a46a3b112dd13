/*
 * Works byte by byte on a copy; the unsigned cast spares bytes above 0x7F.
 */
#include "tic/log_text.h"

namespace zam {

std::string LogText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

}  // namespace zam
