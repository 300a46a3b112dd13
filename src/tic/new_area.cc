/*
 * Turns the tag of a TIC into a directory, a linked area record and a rewritten configuration.
 * CreateNewArea drives the rest: it refuses unfit tags first, makes the directory, inserts the
 * record into the run's table and then fills its link list in place, uplink first, then mask
 * matches, then earlier requesters. The links must be complete before RewriteAreaConfig runs, or
 * the file would lack them; if it fails, the record is taken out again. The FileBone entry looked
 * up early supplies the direction, access data and description.
 */
#include "tic/new_area.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "areamgr/area_access.h"
#include "areamgr/area_config_rewrite.h"
#include "areamgr/filebone_list.h"
#include "areamgr/forwarded_requests.h"
#include "core/file_ops.h"
#include "core/log.h"
#include "core/path.h"
#include "core/wild_match.h"
#include "platform/host.h"
#include "tic/log_text.h"

namespace zam {
namespace {

// Takes an unsigned char so that a byte such as 0xE4 compares above 0x7E instead of as negative. A
// blank falls under the first test.
bool UnsafeNameChar(unsigned char c) {
  if (c < 0x21 || c > 0x7E) return true;
  return std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

bool IsDeviceName(std::string_view name) {
  static constexpr std::string_view kDevices[] = {"CON", "NUL", "AUX", "PRN"};
  for (std::string_view d : kDevices) {
    if (EqualsNoCase(name, d)) return true;
  }
  if (name.size() == 4 && name[3] >= '1' && name[3] <= '9') {
    const std::string_view stem = name.substr(0, 3);
    return EqualsNoCase(stem, "COM") || EqualsNoCase(stem, "LPT");
  }
  return false;
}

auto AddressKey(const FidoAddress& a) {
  return std::make_tuple(a.zone, a.net, a.node, a.point);
}

bool AllowsInput(uint8_t direction) {
  return direction == kDirectionIn || direction == kDirectionBoth;
}

}  // namespace

std::string NewAreaDirName(std::string_view tag) {
  std::string name(tag.substr(0, 8));
  for (char& c : name) {
    if (UnsafeNameChar(static_cast<unsigned char>(c))) c = '_';
  }
  // Tested after the replacement, since only the final name counts: AUX.TXT is already AUX_TXT and
  // passes, while CON becomes CON_.
  if (IsDeviceName(name)) name += '_';
  return name;
}

std::optional<std::string> MakeNewAreaDir(std::string_view base,
                                          std::string_view tag) {
  if (MakeDirPath(base) == MakeDirResult::kFailed) return std::nullopt;
  const std::string stem = JoinPath(base, NewAreaDirName(tag));
  // Pass -1 tries the bare name and 0 to 999 add .000 to .999, so at most 1001 names are tried.
  for (int n = -1; n < 1000; ++n) {
    std::string dir = stem;
    if (n >= 0) {
      char suffix[8];
      std::snprintf(suffix, sizeof suffix, ".%03d", n);
      dir += suffix;
    }
    // Making the directory is itself the test for existence: a taken name moves on to the next
    // number, any other error ends the search.
    switch (CurrentHost().MakeDirectory(dir)) {
      case IoError::kOk:
        return AddBackslash(dir);
      case IoError::kExists:
        continue;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

void AddAreaLink(const FileLinkTable& links, FileAreaRec* area,
                 const FileLinkRec* link, uint8_t flags) {
  // Keeps the list ascending by address, provided it already was: node 3 added to 2, 4, 10 goes
  // before 4. An equal address would go in after the existing one, so callers check for duplicates
  // first.
  auto pos = std::find_if(
      area->links.begin(), area->links.end(), [&](const AreaLinkEntry& e) {
        return AddressKey(links[e].address) > AddressKey(link->address);
      });
  area->links.insert(pos, AreaLinkEntry{link->index, flags});
}

bool TagFitsAreaConfig(std::string_view tag) {
  if (tag.empty()) return false;
  for (char ch : tag) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '"' || c == ';') return false;
  }
  // A tag of blanks alone passes the loop and is refused here.
  return tag.find_first_not_of(' ') != std::string_view::npos;
}

FileAreaRec* CreateNewArea(TossContext& ctx, std::string_view tag,
                           const NewAreasFromRec& from) {
  Config& config = ctx.config;
  const std::string shown_tag = LogText(tag);
  if (!TagFitsAreaConfig(tag)) {
    LogScreen(
        "!Error: area tag %s cannot be written to the area "
        "configuration\n",
        shown_tag.c_str());
    return nullptr;
  }
  const std::string base =
      from.directory.empty() ? config.new_areas_path : from.directory;

  // 1. The directory.
  const std::optional<std::string> dir = MakeNewAreaDir(base, tag);
  if (!dir) {
    LogScreen("!Error: cannot create area \"%s\" in \"%s\"\n",
              shown_tag.c_str(), base.c_str());
    return nullptr;
  }
  // 2. The backbone's view of the tag.
  const std::optional<FileBoneArea> bone =
      config.file_bone.FindBoneArea(tag, /*mark_local=*/false);
  const FileBoneArea* bone_ptr = bone ? &*bone : nullptr;
  // 3. The uplink.
  FileLinkRec* uplink = config.file_links.FindLink(from.from);
  if (uplink == nullptr) {
    LogScreen("!From address %s is not a FileLink !\n",
              FormatAddress(from.from).c_str());
    return nullptr;
  }

  // 4. The record.
  FileAreaRec rec;
  rec.tag = std::string(tag);
  rec.path = *dir;
  rec.aka = from.aka;
  if ((from.flags & kNewAreasPassthru) != 0) {
    rec.flags |= kAreaPassthru;
    rec.days = from.days;
  }
  rec.flags |= bone ? bone->direction() : kDirectionOut;
  rec.quote_flags |= kAreaNew;
  if (tag.find(' ') != std::string_view::npos) {
    rec.quote_flags |= kAreaTagHasBlanks;
  }
  if (rec.path.find(' ') != std::string::npos) {
    rec.quote_flags |= kAreaPathHasBlanks;
  }
  // rec is moved from here; later steps change the table's own record through area.
  FileAreaRec* area = config.file_areas.InsertSorted(std::move(rec));
  const uint8_t area_direction = area->flags & kDirectionMask;

  // 5. The uplink may always send into it.
  const uint8_t own = uplink->flags & kDirectionMask;
  uint8_t uplink_flags = 0;
  // An explicit flag is needed when the uplink's own direction bars input, or when it has none and
  // the area's bars it. Own O with area O gives an explicit I, own O with area * gives *, and no
  // own direction with area * needs nothing.
  if (!(AllowsInput(own) || (own == 0 && AllowsInput(area_direction)))) {
    uplink_flags =
        area_direction == kDirectionBoth ? kDirectionBoth : kDirectionIn;
  }
  AddAreaLink(config.file_links, area, uplink, uplink_flags);

  auto linked = [&](const FileLinkRec* link) {
    return std::any_of(
        area->links.begin(), area->links.end(),
        [&](const AreaLinkEntry& e) { return e.link == link->index; });
  };
  // 6. The links that want every area matching their masks.
  for (size_t i = 0; i < config.file_links.size(); ++i) {
    FileLinkRec& link = config.file_links[i];
    // The uplink is already in the list, so a matching mask of its own must not add it twice.
    if (linked(&link)) continue;
    const bool wanted =
        std::any_of(link.auto_link_masks.begin(), link.auto_link_masks.end(),
                    [&](const std::string& m) { return WildMatch(m, tag); });
    if (!wanted) continue;
    if (!HasAccess(tag, link.level, link.keys, bone_ptr, config.prot_areas)) {
      continue;
    }
    AddAreaLink(config.file_links, area, &link, 0);
  }

  // 7. The links that asked for it through FileFix before it existed.
  {
    ForwardedRequestFile requests(config.forward_request_file);
    for (auto a = requests.FirstRequester(tag); a;
         a = requests.NextRequester()) {
      FileLinkRec* link = config.file_links.FindLink(*a);
      // A requester may be no FileLink, or already linked through a mask or an earlier request.
      if (link == nullptr || linked(link)) continue;
      if (!HasAccess(tag, link->level, link->keys, bone_ptr,
                     config.prot_areas)) {
        continue;
      }
      AddAreaLink(config.file_links, area, link, 0);
    }
  }

  // 8. It exists here now.
  (void)config.file_bone.FindBoneArea(tag, /*mark_local=*/true);

  // 10. The area configuration.
  if (!RewriteAreaConfig(&config)) {
    // The run's table must not keep an area that could not be written to the configuration.
    config.file_areas.Remove(area);
    return nullptr;
  }

  // 11. The BBS's own list of file areas.
  MaxAreaConfig& max = config.max_area;
  // The area configuration is already written by now, so a failure here is only logged.
  if (max.defined() &&
      HasAccess(tag, max.Level(), max.Keys(), bone_ptr, config.prot_areas)) {
    const std::string_view description =
        bone ? bone->description() : std::string_view();
    if (max.AddArea(tag, description, area->path) !=
        MaxAreaConfig::AddResult::kDone) {
      LogScreen("!Error adding area to Maximus ctl.\n");
    }
  }
  return area;
}

}  // namespace zam
