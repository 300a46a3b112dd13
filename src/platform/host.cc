/*
 * Holds the host-independent part of the layer: default shell quoting, a filtered listing built on
 * ListDirectory(), and the choice of current host. CurrentHost() checks the override on every
 * call, so a ScopedHost takes effect at once. The real host is built only when no override is set.
 */
#include "platform/host.h"

#ifdef _WIN32
#include "platform/win32_host.h"
#else
#include "platform/posix_host.h"
#endif

namespace zam {

namespace {

// The override ScopedHost installs; null means the real host.
Host* g_override = nullptr;

}  // namespace

std::string Host::QuoteForShell(std::string_view value) const {
  std::string out = "'";
  for (char c : value) {
    // A single-quoted word cannot contain a quote, so close, escape and reopen: it's becomes
    // 'it'\''s'. An empty value still yields the word ''.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

const char* IoErrorText(IoError e) {
  switch (e) {
    case IoError::kOk:
      return "no error";
    case IoError::kNotFound:
      return "not found";
    case IoError::kSharingViolation:
      return "sharing violation";
    case IoError::kAccessDenied:
      return "access denied";
    case IoError::kExists:
      return "file exists";
    case IoError::kNoSpace:
      return "disk full";
    case IoError::kInvalid:
      return "invalid name";
    case IoError::kIo:
      return "i/o error";
  }
  return "unknown error";
}

IoError Host::ListMatching(std::string_view dir,
                           const std::function<bool(std::string_view)>& want,
                           std::vector<DirEntry>* out) {
  IoError e = ListDirectory(dir, out);
  // Filters even after a failed listing, so any entries left in `out` satisfy `want`.
  std::erase_if(*out, [&](const DirEntry& d) { return !want(d.name); });
  return e;
}

Host& CurrentHost() {
  if (g_override != nullptr) return *g_override;
    // Built on first use and never destroyed, so that code running from
    // static destructors still finds a host.
#ifdef _WIN32
  static Host* const real = new Win32Host();
#else
  static Host* const real = new PosixHost();
#endif
  return *real;
}

ScopedHost::ScopedHost(Host* host) : previous_(g_override) {
  g_override = host;
}

// Restores the saved pointer, so nested scopes must end in reverse order.
ScopedHost::~ScopedHost() { g_override = previous_; }

}  // namespace zam
