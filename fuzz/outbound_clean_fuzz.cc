// OUTVIEW with cleaning over flow files and a pending-attach file of any
// bytes (other programs write them): no crash or hang; nothing outside the
// passthru directory is deleted; a file that a flow-file line names
// exactly (plain, "#" or "^") is kept.
//
// Input: the flow file of 2:5020/2, a NUL byte, the pending-attach file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "msg/msg_serial.h"
#include "outbound/outbound.h"
#include "outbound/outbound_maintenance.h"
#include "platform/host.h"
#include "platform/testing/fake_host.h"

// The fake host is test support, outside the library the fuzz targets link;
// its source is compiled into this target.
#include "platform/testing/fake_host.cc"  // NOLINT(build/include)

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr int64_t kNow = 1'800'000'000;
const char* const kAreaFiles[] = {"C:\\PT\\A.ZIP", "C:\\PT\\B.TIC",
                                  "C:\\PT\\FILES.BBS"};
const char* const kOtherFiles[] = {"C:\\OTHER\\A.ZIP", "C:\\OUT\\139C0002.FLO",
                                   "C:\\ZAM.SAV", "C:\\OTHER\\FILES.BBS"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view flow = input.substr(0, nul);
  const std::string_view pending = nul == std::string_view::npos
                                       ? std::string_view()
                                       : input.substr(nul + 1);

  zam::FakeHost host;
  zam::ScopedHost scoped(&host);
  host.SetNow(kNow);
  for (const char* path : kAreaFiles) host.WriteFile(path, "A.ZIP x\r\n");
  for (const char* path : kOtherFiles) host.WriteFile(path, "A.ZIP x\r\n");
  for (const char* path : kAreaFiles) host.SetMtime(path, kNow - 864000);
  host.WriteFile("C:\\OUT\\139C0002.FLO", flow);
  host.WriteFile("C:\\ZAM.SAV", pending);

  zam::Config config;
  zam::FileAreaRec area;
  area.tag = "PT";
  area.path = "C:\\PT\\";
  area.flags = zam::kAreaPassthru;
  area.days = 1;
  config.file_areas.Add(std::move(area));
  zam::OutboundSettings settings;
  settings.outbounds = {{0, "C:\\OUT"}};
  settings.main_zone = 2;
  settings.busy_flags = (size & 1) != 0;
  settings.pending_path = "C:\\ZAM.SAV";
  zam::MsgSerial serial;
  const std::string report = "C:\\REPORT.TXT";
  (void)zam::OutboundMaintenance(
      zam::kMaintainReport | zam::kMaintainVerbose | zam::kMaintainClean,
      &report, &config, zam::Outbound(settings), &serial);

  for (const char* path : kOtherFiles) Check(host.Exists(path));
  Check(host.Exists("C:\\PT\\FILES.BBS"));
  const std::string text(flow);
  for (const char* prefix : {"", "#", "^"}) {
    const std::string line = std::string("\n") + prefix + "C:\\PT\\A.ZIP\r\n";
    if (("\n" + text).find(line) != std::string::npos) {
      Check(host.Exists("C:\\PT\\A.ZIP"));
    }
  }
  return 0;
}
