// Messages of an area as plain values, so that tests compare whole texts
// and header fields with one call.
#ifndef ZAM_MSG_TESTING_STORED_MESSAGES_H_
#define ZAM_MSG_TESTING_STORED_MESSAGES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/fido_address.h"

namespace zam::testing {

struct StoredMessage {
  uint32_t number = 0;
  uint32_t uid = 0;
  uint32_t attr = 0;
  std::string from;
  std::string to;
  std::string subject;
  FidoAddress orig;
  FidoAddress dest;
  uint16_t dos_date = 0;  // date written
  uint16_t dos_time = 0;
  uint16_t arrived_date = 0;
  uint16_t arrived_time = 0;
  std::string date_text;
  std::string control;  // SOH-separated items
  std::string text;     // up to its NUL
};

// Every message of the existing area at `path` in number order; empty when
// the area cannot be opened. Fails the current test when a message does not
// read.
std::vector<StoredMessage> ReadStoredMessages(std::string_view path,
                                              uint16_t type);

// Stores a message with these fields (the dates fixed at 1 Jan 2026) into
// the area at `path`, created when missing. Its unique id, 0 on failure.
uint32_t StoreMessage(std::string_view path, uint16_t type,
                      const StoredMessage& message);

}  // namespace zam::testing

#endif  // ZAM_MSG_TESTING_STORED_MESSAGES_H_
