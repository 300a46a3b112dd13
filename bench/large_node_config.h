// The configuration of a large node, shared by config_bench and
// startup_bench: `links` FileLinks spread over two zones, three nets and
// their points, and `areas` FileAreas of `links_per_area` links each,
// picked at random and written in their shortest relative form, as the
// area configuration rewrite writes them. The FileAreas follow the global
// lines in the same file.
#ifndef ZAM_BENCH_LARGE_NODE_CONFIG_H_
#define ZAM_BENCH_LARGE_NODE_CONFIG_H_

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fido_address.h"

namespace zam::bench {

inline FidoAddress LargeNodeLink(int i) {
  // Every fifth link is a point, under the node number of the link before
  // it; two links in eleven sit in another zone. Node and point together
  // differ for every i.
  const bool point = i % 5 == 4;
  return FidoAddress{static_cast<int16_t>(i % 11 < 2 ? 1 : 2),
                     static_cast<int16_t>(5020 + (i / 5) % 3),
                     static_cast<int16_t>(100 + i - (point ? 1 : 0)),
                     static_cast<int16_t>(point ? 1 : 0)};
}

// `global` goes first (Address, TicHold, OutBound, ...); the main address
// (the first Address in it) must be `main` for the relative lists.
inline std::string LargeNodeConfig(const std::string& global,
                                   const FidoAddress& main, int links,
                                   int areas, int links_per_area) {
  std::string text = global;
  std::vector<FidoAddress> link_addresses;
  for (int i = 0; i < links; ++i) {
    const FidoAddress a = LargeNodeLink(i);
    link_addresses.push_back(a);
    char line[128];
    std::snprintf(line, sizeof(line), "FileLink %s pw%04d %s\n",
                  FormatAddressShort(a).c_str(), i, i % 7 == 0 ? "H" : "*N");
    text += line;
  }
  uint32_t seed = 4711;
  const int per_area = std::min(links_per_area, links);
  std::vector<int> picked;
  for (int a = 0; a < areas; ++a) {
    picked.clear();
    while (static_cast<int>(picked.size()) < per_area) {
      seed = seed * 1103515245u + 12345u;
      const int link = static_cast<int>((seed >> 8) % links);
      if (std::find(picked.begin(), picked.end(), link) == picked.end()) {
        picked.push_back(link);
      }
    }
    std::sort(picked.begin(), picked.end(), [&](int x, int y) {
      return AddressLess(link_addresses[x], link_addresses[y]);
    });
    char head[128];
    std::snprintf(head, sizeof(head), "FileArea FE.AREA%05d files/a%05d/ *", a,
                  a);
    text += head;
    FidoAddress previous = main;
    for (size_t k = 0; k < picked.size(); ++k) {
      const FidoAddress& address = link_addresses[picked[k]];
      text += ' ';
      if (k % 9 == 3) text += 'O';  // a receive-only link now and then
      text += FormatRelativeAddress(address, &previous);
      previous = address;
    }
    text += '\n';
  }
  return text;
}

}  // namespace zam::bench

#endif  // ZAM_BENCH_LARGE_NODE_CONFIG_H_
