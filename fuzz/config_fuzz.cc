// The configuration reader and the Squish configuration reader on any
// text: no crash or hang, and a configuration that reads is consistent
// (every area and link can be found again, every link entry points into the
// link table, every announcement area has a path and its defaults).
//
// Input: up to four files separated by NUL bytes, written into a FakeHost
// as C:\ZAM\ZAM.CFG, C:\ZAM\AREAS.CFG, C:\ZAM\SQUISH.CFG and C:\ZAM\INC.CFG.
// The seeds name them with TicAreaCfg, SquishCfg and Include.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/read_configuration.h"
#include "config/squish_config.h"
#include "core/log.h"
#include "platform/host.h"
#include "platform/testing/fake_host.h"

// The fake host is test support, outside the library the fuzz targets link;
// its source is compiled into this target.
#include "platform/testing/fake_host.cc"  // NOLINT(build/include)

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckConfig(const zam::Config& config) {
  Check(!config.akas.empty());
  for (size_t i = 0; i < config.file_links.size(); ++i) {
    const zam::FileLinkRec& link = config.file_links[i];
    Check(!link.aka_pending);
    const zam::FileLinkRec* found = config.file_links.FindLink(link.address);
    Check(found != nullptr && found->address == link.address);
  }
  for (size_t i = 0; i < config.file_areas.size(); ++i) {
    const zam::FileAreaRec& area = config.file_areas[i];
    const zam::FileAreaRec* found = config.file_areas.FindArea(area.tag);
    Check(found != nullptr);
    Check(static_cast<size_t>(config.file_areas.tag_width()) >=
          area.tag.size());
    Check(static_cast<size_t>(config.file_areas.path_width()) >=
          area.path.size());
    for (const zam::AreaLinkEntry& entry : area.links) {
      Check(entry.link < config.file_links.size());
      const zam::FileLinkRec& link = config.file_links[entry];
      Check(link.index == entry.link &&
            config.file_links.FindLink(link.address) != nullptr);
      (void)zam::DirectionLetter(&entry, link, area);
    }
  }
  for (const zam::AnnounceArea& area : config.announce_areas) {
    Check(area.path.has_value() && area.from_name && area.to_name &&
          area.subject);
    Check((area.flags & zam::kAnnounceFromNodeKnown) != 0);
  }
  Check(!config.saved_attach_file.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> files;
  while (files.size() < 3) {
    size_t nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    files.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  files.push_back(input);

  zam::FakeHost host;
  zam::ScopedHost scoped(&host);
  const char* names[] = {"C:\\ZAM\\ZAM.CFG", "C:\\ZAM\\AREAS.CFG",
                         "C:\\ZAM\\SQUISH.CFG", "C:\\ZAM\\INC.CFG"};
  for (size_t i = 0; i < files.size(); ++i) host.WriteFile(names[i], files[i]);
  host.SetCurrentDirectory("C:\\ZAM");

  {
    zam::Config config;
    zam::RunStatus status = zam::ReadConfiguration(names[0], &config);
    if (!status.stopped()) CheckConfig(config);
    // A StatusLog statement opens the process-wide log on this host.
    zam::Log().Close();
  }

  // The Squish reader alone, asked for a few tags of its own.
  if (files.size() >= 3) {
    zam::SquishConfigReader reader;
    std::optional<std::string> paths[3];
    uint16_t types[3] = {};
    zam::FidoAddress addresses[3];
    std::optional<std::string> origins[3];
    uint32_t attributes[3] = {};
    const char* tags[] = {"ANN", "NETMAIL", "FILES.ANNOUNCE"};
    for (int i = 0; i < 3; ++i) {
      reader.AddRequest(tags[i], &paths[i], &types[i],
                        i == 1 ? nullptr : &addresses[i], &origins[i],
                        &attributes[i]);
    }
    int unresolved = 0;
    zam::SquishReadResult result = reader.ReadSquishConfig(
        names[2], [&unresolved](std::string_view) { ++unresolved; });
    if (result == zam::SquishReadResult::kOk) {
      for (int i = 0; i < 3; ++i) {
        if (!paths[i]) continue;
        Check(types[i] & (zam::kAreaTypeMsg | zam::kAreaTypeSquish));
        Check(paths[i]->size() < 260);
      }
      int resolved = 0;
      for (const auto& p : paths) resolved += p.has_value();
      Check(resolved + unresolved == 3);
    }
  }
  return 0;
}
