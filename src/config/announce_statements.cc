// The statements that define the announcement areas: AreaPath and AreaTag
// open an area; FromNode, ToNode, From, To, Subj, Origin, Attr,
// HighAsciiOk, Prefix and Suffix fill the template before the first area
// and the latest area after it; Announce and NoAnnounce belong to an area.
#include <optional>
#include <string>
#include <utility>

#include "config/config_reader.h"
#include "config/config_text.h"
#include "core/log.h"
#include "core/path.h"

namespace zam {

using Verdict = ConfigReader::Verdict;

Verdict ConfigReader::FromNode(Statement& s) {
  AnnounceArea& area = CurrentArea();
  if (ParseAddress(s.args, &area.from_node) < 0) {
    CfgError(s);
  } else {
    area.flags |= kAnnounceFromNodeGiven | kAnnounceFromNodeKnown;
  }
  return Verdict::kTaken;
}

Verdict ConfigReader::ToNode(Statement& s) {
  AnnounceArea& area = CurrentArea();
  if (ParseAddress(s.args, &area.to_node) < 0) {
    CfgError(s);
  } else {
    area.flags |= kAnnounceToNodeKnown;
  }
  return Verdict::kTaken;
}

Verdict ConfigReader::From(Statement& s) {
  CurrentArea().from_name = RestOfLine(&s.args);
  return Verdict::kTaken;
}

Verdict ConfigReader::To(Statement& s) {
  CurrentArea().to_name = RestOfLine(&s.args);
  return Verdict::kTaken;
}

Verdict ConfigReader::Subj(Statement& s) {
  CurrentArea().subject = RestOfLine(&s.args);
  return Verdict::kTaken;
}

Verdict ConfigReader::Origin(Statement& s) {
  AnnounceArea& area = CurrentArea();
  area.origin = RestOfLine(&s.args);
  area.flags |= kAnnounceOriginGiven;
  return Verdict::kTaken;
}

Verdict ConfigReader::Attr(Statement& s) {
  AnnounceArea& area = CurrentArea();
  area.attributes = 0;
  area.flags |= kAnnounceAttrGiven;
  for (char c : s.args) {
    switch (c) {
      case 'P':
      case 'p':
        area.attributes |= kMsgPrivate;
        break;
      case 'K':
      case 'k':
        area.attributes |= kMsgKillSent;
        break;
      case 'C':
      case 'c':
        area.attributes |= kMsgCrash;
        break;
      case 'H':
      case 'h':
        area.attributes |= kMsgHold;
        break;
      case 'D':
      case 'd':
        area.attributes |= kMsgDirect;
        break;
      default:
        break;
    }
  }
  return Verdict::kTaken;
}

Verdict ConfigReader::HighAsciiOk(Statement&) {
  CurrentArea().high_ascii |= 1;
  return Verdict::kTaken;
}

Verdict ConfigReader::Prefix(Statement& s) {
  CurrentArea().prefix_file = NextToken(&s.args);
  return Verdict::kTaken;
}

Verdict ConfigReader::Suffix(Statement& s) {
  CurrentArea().suffix_file = NextToken(&s.args);
  return Verdict::kTaken;
}

Verdict ConfigReader::AreaPath(Statement& s) {
  if (s.args.empty()) return Fatal(s);
  return NewAnnounceArea(s, std::nullopt);
}

Verdict ConfigReader::AreaTag(Statement& s) {
  std::optional<std::string> tag = NextToken(&s.args);
  if (!tag) return Fatal(s);
  return NewAnnounceArea(s, std::move(tag));
}

Verdict ConfigReader::NewAnnounceArea(Statement& s,
                                      std::optional<std::string> tag) {
  // Every area starts from the template, never from the area before it.
  // The template never holds a tag, path, type or masks (those statements
  // need an area); of its flags only what is known carries over, what an
  // area was given itself is the area's own.
  AnnounceArea area = template_;
  area.flags =
      template_.flags & (kAnnounceFromNodeKnown | kAnnounceToNodeKnown);

  std::optional<std::string> path = NextToken(&s.args, kTokenAddBackslash);
  if (path && path->starts_with("-$")) {
    LogScreen(
        "!Error: \"-$\" in the place of <path> in AreaPath/AreaTag "
        "statement !\n");
    path.reset();
  }
  if (path) {
    area.type = kAreaTypeMsg;
    const std::string_view option = NextWord(&s.args);
    if (option.starts_with("-$")) {
      area.type = kAreaTypeSquish;
      path = StripBackslash(*path);
    } else if (option == "-J" || option == "-j") {
      area.type = kAreaTypeJam;
      path = StripBackslash(*path);
    }
    area.path = std::move(path);
  }
  const bool has_path = area.path.has_value();
  if (tag) {
    area.tag = std::move(tag);
    if (has_path) area.type |= kAreaTypeEcho;
  }
  const bool needs_squish = area.tag && !has_path;
  config_->announce_areas.push_back(std::move(area));
  if (needs_squish && !config_->squish_cfg) {
    LogScreen("!Error: Cannot find \"SquishCfg\" before \"AreaTag\"\n");
    return FatalExit();
  }
  return Verdict::kTaken;
}

Verdict ConfigReader::Announce(Statement& s) {
  PrependTokens(&s.args, &CurrentArea().announce_masks);
  return Verdict::kTaken;
}

Verdict ConfigReader::NoAnnounce(Statement& s) {
  PrependTokens(&s.args, &CurrentArea().no_announce_masks);
  return Verdict::kTaken;
}

}  // namespace zam
