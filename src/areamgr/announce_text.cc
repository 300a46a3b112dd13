/*
 * Replaces characters one for one in a copy, so the result is as long as the input and callers can
 * reckon room from the raw text.
 */
#include "areamgr/announce_text.h"

namespace zam {

namespace {

// Replacements for codes 128..254, sixteen a row; 255 becomes 127.
constexpr char kLowAscii[] =
    "CueaaaaceeeiiiAA"  // 128
    "EaAooouuyOUcLYPf"  // 144
    "aiounNao?++24!<>"  // 160
    "XXX|++++++|+++++"  // 176
    "++++-++++++++-++"  // 192
    "+++++++++++XXXXX"  // 208
    "abgpEouTOOOqooeU"  // 224
    "=+><()%=o../n2X";  // 240
static_assert(sizeof(kLowAscii) - 1 == 127);

}  // namespace

std::string AnnounceText(std::string_view text, bool high_ascii_ok) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char code = static_cast<unsigned char>(c);
    if (code < 0x20 && c != '\r' && c != '\n' && c != '\t') {
      c = '?';
    } else if (code >= 0x80 && !high_ascii_ok) {
      // 0xFF would be index 127, the table's terminating NUL, and is therefore handled apart.
      c = code == 0xFF ? '\x7F' : kLowAscii[code - 0x80];
    }
  }
  return out;
}

std::string AnnounceField(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char code = static_cast<unsigned char>(c);
    // Codes from 0x80 up pass unchanged here, whatever the area allows.
    if (code < 0x20 || code == 0x7F) c = '?';
  }
  return out;
}

}  // namespace zam
