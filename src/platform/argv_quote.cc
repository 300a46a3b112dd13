#include "platform/argv_quote.h"

namespace zam {

namespace {

bool NeedsQuotes(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string::npos;
}

}  // namespace

std::string QuoteWindowsArgument(std::string_view arg) {
  if (!NeedsQuotes(arg)) return std::string(arg);
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Before the closing quote every backslash is doubled.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string WindowsCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  if (argv.empty()) return line;
  std::string program;
  for (char c : argv[0]) {
    if (c != '"') program += c;
  }
  if (program.empty() || program.find_first_of(" \t") != std::string::npos) {
    line = "\"" + program + "\"";
  } else {
    line = program;
  }
  for (size_t i = 1; i < argv.size(); ++i) {
    line += ' ';
    line += QuoteWindowsArgument(argv[i]);
  }
  return line;
}

std::string QuoteCmdArgument(std::string_view value) {
  std::string out = "\"";
  size_t backslashes = 0;  // the run of backslashes just written
  // Before a quote the program reads as a quote, the run is doubled.
  auto before_quote = [&] { out.append(backslashes, '\\'); };
  for (char c : value) {
    switch (c) {
      case '%':
        before_quote();
        out += "\"%\"";
        break;
      case '"':
        before_quote();
        out += "\"\"";
        break;
      case '\r':
      case '\n':
        out += ' ';
        break;
      default:
        out += c;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  before_quote();
  out += '"';
  return out;
}

std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  // The program name: up to the next blank outside quotes, no escapes.
  {
    std::string program;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') {
        quoted = !quoted;
      } else if ((c == ' ' || c == '\t') && !quoted) {
        break;
      } else {
        program += c;
      }
    }
    out.push_back(program);
  }
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == '\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == '\\') {
          ++n;
          ++i;
        }
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            continue;
          }
          --i;  // the quote is read again as a quote
          continue;
        }
        arg.append(n, '\\');
        --i;
        continue;
      }
      if (c == '"') {
        // A quote right after a closing quote inside a quoted part is
        // literal (what the C runtime does since 2008).
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          ++i;
          continue;
        }
        quoted = !quoted;
        continue;
      }
      if ((c == ' ' || c == '\t') && !quoted) break;
      arg += c;
    }
    out.push_back(arg);
  }
  return out;
}

}  // namespace zam
