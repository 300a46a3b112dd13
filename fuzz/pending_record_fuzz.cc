// Arbitrary bytes as a pending-attach file: the record decoder must stay
// within the buffer, frame every record it accepts, and give back the same
// bytes when an accepted record is encoded again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "outbound/pending_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> rest(data, size);
  while (!rest.empty()) {
    zam::PendingRecord record;
    size_t consumed = 0;
    switch (zam::DecodePendingRecord(rest, &record, &consumed)) {
      case zam::DecodeResult::kOk: {
        if (consumed > rest.size()) std::abort();
        std::string again;
        if (!zam::EncodePendingRecord(record, &again) ||
            again.size() != consumed ||
            again.compare(0, consumed,
                          reinterpret_cast<const char*>(rest.data()),
                          consumed) != 0) {
          std::abort();
        }
        rest = rest.subspan(consumed);
        break;
      }
      case zam::DecodeResult::kTooLong:
        if (consumed <= zam::kPendingHeaderSize + zam::kMaxPendingPath) {
          std::abort();
        }
        if (consumed >= rest.size()) return 0;
        rest = rest.subspan(consumed);
        break;
      case zam::DecodeResult::kTruncated:
        return 0;
    }
  }
  return 0;
}
