/*
 * Builds the texts that tell a link which areas it has or can get. AppendAreaList and AppendHelp
 * write into a composer the caller owns and finishes, while SendBoneAvailability creates and
 * finishes a message of its own. Both area listings draw on config->file_bone: the first looks up
 * each local area there, the second walks the backbone areas that do not exist here.
 */
#include "areamgr/filefix_replies.h"

#include <memory>
#include <optional>
#include <string>

#include "areamgr/area_access.h"
#include "config/config_text.h"
#include "core/file_ops.h"
#include "core/log.h"
#include "core/text_stream.h"
#include "platform/host.h"

namespace zam {

namespace {

constexpr size_t kHelpLineMax = 255;

// The result points into area.links and is valid only while that list is unchanged. Null means the
// link is not connected to the area.
const AreaLinkEntry* EntryOf(const FileAreaRec& area, const FileLinkRec& link) {
  for (const AreaLinkEntry& entry : area.links) {
    if (entry.link == link.index) return &entry;
  }
  return nullptr;
}

}  // namespace

void AppendAreaList(MessageComposer* composer, Config* config,
                    const FileLinkRec& link, unsigned which) {
  const char* title = which == kListAvailable ? "Available"
                      : which == kListLinked  ? "Linked"
                                              : "Unlinked";
  composer->Append("\r\rAreas %s to %s", title,
                   FormatAddress(link.address).c_str());
  composer->Append(" on %s:\r\r", FormatAddress(link.aka).c_str());
  unsigned linked_count = 0;
  unsigned available_count = 0;
  for (size_t i = 0; i < config->file_areas.size(); ++i) {
    const FileAreaRec& area = config->file_areas[i];
    // Looking up with false leaves the local marks alone, but it may read the lists on first use,
    // which is why the config is not const. An area on no list has no bone entry and is shown
    // without a description.
    std::optional<FileBoneArea> bone =
        config->file_bone.FindBoneArea(area.tag, false);
    const AreaLinkEntry* entry = EntryOf(area, link);
    const bool linked = entry != nullptr;
    const bool available =
        linked || HasAccess(area.tag, link.level, link.keys,
                            bone ? &*bone : nullptr, config->prot_areas);
    // Counting comes before the choice by `which`, so the totals cover areas that are not printed.
    // With 2 linked and 3 more accessible areas, an unlinked list prints 3 lines and the totals 3
    // and 5.
    if (linked) ++linked_count;
    if (available) ++available_count;
    if (!available) continue;
    if (!(linked ? (which & kListLinked) : (which & kListUnlinked))) continue;
    std::string note;
    // The address is noted only when the area uses another one than the link, since the heading
    // already names the link's own.
    if (area.aka && !(*area.aka == link.aka)) {
      // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict, falsely)
      // on "(" + std::string.
      note.push_back('(');
      note += FormatAddressShort(*area.aka);
      note += ") ";
    }
    const std::string description =
        bone ? std::string(bone->description()) : std::string();
    composer->AppendWrapped(
        config->desc_wrapper, "%c %c %-20s %s%s", linked ? '+' : ' ',
        DirectionLetter(entry, link, area), area.tag.c_str(), note.c_str(),
        description.c_str());
  }
  // kListAvailable contains the linked bit, so the full list also ends with the linked total.
  if (which & kListLinked) {
    composer->Append("\rTotal %s: %u,  Total Available: %u\r\r", "Linked",
                     linked_count, available_count);
  } else {
    // This cannot wrap below zero, because a linked area is counted as available too.
    composer->Append("\rTotal %s: %u,  Total Available: %u\r\r", "Unlinked",
                     available_count - linked_count, available_count);
  }
  composer->Append("Note: '+' -> already linked\r");
  composer->Append("      '*' -> bidirectional link\r");
  composer->Append("      'O' -> you are receive-only\r");
  composer->Append("      'I' -> you are send-only\r\r");
}

void AppendHelp(MessageComposer* composer, const Config& config) {
  composer->Append("\r\r");
  if (!config.help_file) {
    composer->Append("No available Help file\r\r");
    return;
  }
  OpenOptions options;
  options.access = Access::kRead;
  // Others may read the help file while it is open here, but not write to it.
  options.share = Share::kDenyWrite;
  std::unique_ptr<File> file =
      OpenSharedRetry(*config.help_file, options, kRetriesDefault);
  if (!file) {
    composer->Append("Cannot open Help file\r\r");
    LogScreen("!Cannot open Help file %s\n", config.help_file->c_str());
    return;
  }
  // An empty string padded to 25 gives the indent of the title.
  composer->Append("%25sZAM FileFix Help\r\r", "");
  LineReader reader(std::move(file));
  std::string line;
  while (ReadLine(&reader, kHelpLineMax + 1, &line)) composer->AppendLine(line);
}

bool SendBoneAvailability(MsgArea* area, Config* config,
                          const ReplyParties& parties, const FileLinkRec& link,
                          const MessageContext& context) {
  BoneFilter filter;
  filter.skip_local = true;
  filter.level = link.level;
  filter.keys = link.keys;
  std::optional<FileBoneArea> bone = config->file_bone.FirstBoneArea(filter);
  // The first area is fetched before the composer exists, so a link with nothing to see gets no
  // empty message. That counts as success.
  if (!bone) return true;
  MessageHeading heading;
  heading.from = parties.from_name;
  heading.orig = parties.from;
  heading.to = parties.to_name;
  heading.dest = parties.to;
  heading.subject = "FileBone Availability";
  heading.attributes = kMsgPrivate;
  MessageComposer composer(area, heading, std::nullopt, context);
  composer.Append(" \r");
  composer.Append("Other Areas Available on the FileBone:\r\r");
  unsigned count = 0;
  // A direction set for the link replaces that of the area on every line: with kDirectionIn set,
  // an area marked both ways is shown as "I".
  const uint8_t link_direction = link.flags & kDirectionMask;
  // The position and filter of the walk are kept in file_bone itself, so nothing in this loop may
  // start another walk there.
  for (; bone; bone = config->file_bone.NextBoneArea()) {
    // The views need not end in a NUL, which "%s" requires, so they are copied into strings.
    const std::string tag(bone->tag());
    const std::string description(bone->description());
    composer.AppendWrapped(
        config->desc_wrapper, "%c %c %-20s %s",
        DistributionLetter(bone->distribution()),
        DirectionLetterOf(link_direction != 0 ? link_direction
                                              : bone->direction()),
        tag.c_str(), description.c_str());
    ++count;
  }
  composer.Append("\rTotal Listed: %u\r\r", count);
  composer.Append("Note: 'A' -> All File Hubs\r");
  composer.Append("      'S' -> Some File Hubs\r");
  composer.Append("      'P' -> Private Distribution\r");
  composer.Append("      '*' -> Bidirectional Area\r");
  composer.Append("      'O' -> Output Only Area\r");
  composer.Append("      'I' -> Input Only Area\r\r");
  composer.Append("\r");
  return composer.Finish();
}

}  // namespace zam
