/*
 * Converts the 238-byte message header to and from bytes, and DOS date stamps to and from FidoNet
 * date text. Encoding and decoding walk the fields in the same order, which is the stored layout,
 * so a change to one needs the same change in the other. Date parsing splits the text into words,
 * turns each into a number with the small helpers, and packs the result only when all parts are in
 * range.
 */
#include "msgapi/xmsg.h"

#include <cstdio>
#include <string>
#include <vector>

namespace zam {

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void EncodeAddress(const FidoAddress& a, ByteWriter* out) {
  out->S16(a.zone);
  out->S16(a.net);
  out->S16(a.node);
  out->S16(a.point);
}

FidoAddress DecodeAddress(ByteReader* in) {
  FidoAddress a;
  a.zone = in->S16();
  a.net = in->S16();
  a.node = in->S16();
  a.point = in->S16();
  return a;
}

// The last byte is overwritten with NUL whatever was stored, so a field filled to all 36 bytes
// comes back as 35 characters.
template <size_t N>
void DecodeField(ByteReader* in, std::array<char, N>* field) {
  in->Bytes(field->data(), N);
  (*field)[N - 1] = '\0';
}

// Splits at blanks and tabs.
std::vector<std::string_view> Words(std::string_view text) {
  // The words are views into `text`, which must outlive them. Runs of blanks give no empty words,
  // so the double space before the time does no harm.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Parses a run of decimal digits that is the whole of `text`.
bool Number(std::string_view text, int* out) {
  // Four digits at most keep the value within 9999, so it cannot overflow. Signs fail the digit
  // test below, so results are never negative.
  if (text.empty() || text.size() > 4) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// Returns 1 to 12, or 0 for no match. Both sides are upper-cased, so "JAN" and "jan" give 1.
int MonthNumber(std::string_view text) {
  if (text.size() != 3) return 0;
  for (int m = 0; m < 12; ++m) {
    const char* name = kMonths[m];
    bool same = true;
    for (int i = 0; i < 3; ++i) {
      char a = text[i], b = name[i];
      if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
      if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
      if (a != b) same = false;
    }
    if (same) return m + 1;
  }
  return 0;
}

// "HH:MM" or "HH:MM:SS".
bool ParseClock(std::string_view text, int* h, int* m, int* s) {
  *s = 0;
  size_t c1 = text.find(':');
  if (c1 == std::string_view::npos) return false;
  size_t c2 = text.find(':', c1 + 1);
  if (!Number(text.substr(0, c1), h)) return false;
  // With no second colon the seconds keep the 0 set above.
  if (c2 == std::string_view::npos) return Number(text.substr(c1 + 1), m);
  // For "02:34:56" the colons are at 2 and 5, giving "34" and "56". A third colon would end up in
  // the seconds and fail in Number.
  return Number(text.substr(c1 + 1, c2 - c1 - 1), m) &&
         Number(text.substr(c2 + 1), s);
}

}  // namespace

// The sizes add up to 4 + 144 for attributes and names, 16 for addresses, 8 for stamps, 2 + 4 + 36
// + 4 for offset and ids, and 20 for the date text: 238.
void EncodeXMsg(const XMsg& m, ByteWriter* out) {
  out->U32(m.attr);
  out->Bytes(m.from.data(), m.from.size());
  out->Bytes(m.to.data(), m.to.size());
  out->Bytes(m.subject.data(), m.subject.size());
  EncodeAddress(m.orig, out);
  EncodeAddress(m.dest, out);
  out->U16(m.date_written.date);
  out->U16(m.date_written.time);
  out->U16(m.date_arrived.date);
  out->U16(m.date_arrived.time);
  out->S16(m.utc_offset);
  out->U32(m.reply_to);
  for (uint32_t r : m.replies) out->U32(r);
  out->U32(m.umsgid);
  out->Bytes(m.date_text.data(), m.date_text.size());
}

bool DecodeXMsg(ByteReader* in, XMsg* m) {
  if (in->remaining() < kXMsgSize) return false;
  m->attr = in->U32();
  DecodeField(in, &m->from);
  DecodeField(in, &m->to);
  DecodeField(in, &m->subject);
  m->orig = DecodeAddress(in);
  m->dest = DecodeAddress(in);
  m->date_written.date = in->U16();
  m->date_written.time = in->U16();
  m->date_arrived.date = in->U16();
  m->date_arrived.time = in->U16();
  m->utc_offset = in->S16();
  m->reply_to = in->U32();
  for (uint32_t& r : m->replies) r = in->U32();
  m->umsgid = in->U32();
  DecodeField(in, &m->date_text);
  return in->ok();
}

bool IsValidDosDate(uint16_t date) {
  int day = date & 31;
  int month = (date >> 5) & 15;
  // The five-bit mask already caps the day at 31. Month lengths are not considered, so 31 February
  // passes.
  return day >= 1 && month >= 1 && month <= 12;
}

void FormatFtsDate(const DosStamp& stamp, std::array<char, 20>* out) {
  int day = stamp.date & 31;
  int month = (stamp.date >> 5) & 15;
  int year = 1980 + (stamp.date >> 9);
  // Four bits can hold 0 and 13 to 15, which would index outside kMonths.
  if (month < 1 || month > 12) month = 1;
  char text[32];
  // Each masked number prints as two digits, so the text is 19 characters and fills the 20-byte
  // field with its NUL.
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", day,
                kMonths[month - 1], year % 100, (stamp.time >> 11) & 31,
                (stamp.time >> 5) & 63, (stamp.time & 31) * 2);
  SetField(*out, text);
}

bool ParseFtsDate(std::string_view text, DosStamp* out) {
  std::vector<std::string_view> w = Words(text);
  // The older form leads with a weekday name.
  if (w.size() == 5 && !w[0].empty() && (w[0][0] < '0' || w[0][0] > '9')) {
    // "Mon  1 Jan 86 02:34" has five words; without the first it has the same four parts as the
    // newer form.
    w.erase(w.begin());
  }
  if (w.size() != 4) return false;
  int day, year, hour, minute, second;
  int month = MonthNumber(w[1]);
  if (!Number(w[0], &day) || month == 0 || !Number(w[2], &year) ||
      !ParseClock(w[3], &hour, &minute, &second)) {
    return false;
  }
  // 86 becomes 1986 and 26 becomes 2026; years of 100 and up are taken as written.
  if (year < 100) year += year < 80 ? 2000 : 1900;
  // The packing below does not mask, so a day of 32 would spill into the month bits. Seven bits of
  // year end at 2107.
  if (day < 1 || day > 31 || year < 1980 || year > 2107 || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  // 19 Apr 12 19:51:02 packs to 19 | 4 << 5 | 32 << 9 = 0x4093 and 1 | 51 << 5 | 19 << 11 =
  // 0x9E61. *out is written only here, so a failed parse leaves it alone.
  out->date = static_cast<uint16_t>(day | (month << 5) | ((year - 1980) << 9));
  out->time =
      static_cast<uint16_t>((second / 2) | (minute << 5) | (hour << 11));
  return true;
}

}  // namespace zam
