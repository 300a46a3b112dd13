/*
 * Guards the public calls on areas and messages and passes them on to the virtual operations of
 * the concrete area. A wrapper checks that its handle is still live, calls the matching Do
 * function and, where that returns a code, records a failure. A new message gathers its pieces in
 * the Msg and reaches DoStoreNew once, through Commit, when the announced total is met or at
 * Close. Area and messages point at each other without ownership: messages_ lists the open ones,
 * and closing a message takes it off that list.
 */
#include "msgapi/msg_area.h"

#include <algorithm>
#include <cstring>

namespace zam {

// ---- Msg ----

Msg::Msg(MsgArea* area, MsgOpenMode mode, MsgRecord record)
    : area_(area), mode_(mode), record_(std::move(record)) {}

Msg::~Msg() {
  // The destructor cannot report; a caller that cares calls Close().
  if (area_ != nullptr) (void)Close();
}

uint32_t Msg::Read(XMsg* header, uint32_t offset, std::span<char> text,
                   std::span<char> control) {
  if (area_ == nullptr) {
    SetMsgApiError(MsgApiError::kInvalidHandle);
    return kMsgReadFailed;
  }
  if (mode_ == MsgOpenMode::kCreate) {
    SetMsgApiError(MsgApiError::kBadArgument);
    return kMsgReadFailed;
  }
  if (header != nullptr) *header = record_.header;
  if (!control.empty()) {
    size_t n = std::min(control.size(), record_.control.size());
    std::memcpy(control.data(), record_.control.data(), n);
  }
  // Header and control are already copied here, so a caller can fetch them alone with an empty
  // text span. The offset test also keeps the subtraction below from wrapping around.
  if (text.empty() || offset >= record_.text.size()) return 0;
  size_t n = std::min(text.size(), record_.text.size() - offset);
  std::memcpy(text.data(), record_.text.data() + offset, n);
  return static_cast<uint32_t>(n);
}

MsgApiError Msg::Write(bool append, const XMsg* header, std::string_view text,
                       uint32_t total_text_length, std::string_view control) {
  if (area_ == nullptr) return SetMsgApiError(MsgApiError::kInvalidHandle);
  if (mode_ == MsgOpenMode::kRead) {
    return SetMsgApiError(MsgApiError::kBadArgument);
  }
  if (mode_ != MsgOpenMode::kCreate) {
    if (append || header == nullptr || !text.empty() ||
        total_text_length != 0 || !control.empty()) {
      return SetMsgApiError(MsgApiError::kBadArgument);
    }
    MsgApiError e = area_->DoRewriteHeader(&record_, *header);
    if (e != MsgApiError::kNone) return SetMsgApiError(e);
    return MsgApiError::kNone;
  }

  // Commit has emptied new_text_, so without this test a late piece would be collected as if the
  // message were still pending.
  if (stored_) return SetMsgApiError(MsgApiError::kTooMuchText);
  if (!append) {
    if (started_ || header == nullptr) {
      return SetMsgApiError(MsgApiError::kBadArgument);
    }
    started_ = true;
    new_header_ = *header;
    new_control_.assign(control);
    new_text_.assign(text);
    // With total 0 and a piece of 5 bytes, total_ becomes 5 and the message is stored in this same
    // call. Total 0 with no text stores an empty message at once.
    total_ = std::max<uint32_t>(total_text_length,
                                static_cast<uint32_t>(text.size()));
  } else {
    if (!started_ || header != nullptr || !control.empty()) {
      return SetMsgApiError(MsgApiError::kBadArgument);
    }
    // total_ is never below the collected size, so the subtraction cannot wrap. With total 100 and
    // 60 bytes held, a piece of 41 is refused and leaves the 60 intact, while one of 40 completes
    // the message.
    if (text.size() > total_ - new_text_.size()) {
      return SetMsgApiError(MsgApiError::kTooMuchText);
    }
    new_text_.append(text);
  }
  if (new_text_.size() < total_) return MsgApiError::kNone;
  return Commit();
}

MsgApiError Msg::Commit() {
  // Set before the attempt, so that a failed store is not tried again by Close().
  stored_ = true;
  MsgApiError e =
      area_->DoStoreNew(&record_, new_header_, new_control_, new_text_);
  std::string().swap(new_text_);
  std::string().swap(new_control_);
  if (e != MsgApiError::kNone) return SetMsgApiError(e);
  return MsgApiError::kNone;
}

MsgApiError Msg::Close() {
  if (area_ == nullptr) return SetMsgApiError(MsgApiError::kInvalidHandle);
  MsgApiError e = MsgApiError::kNone;
  // Must come before area_ is cleared, since Commit() stores through it. A failure is kept in e
  // while the handle is taken apart all the same.
  if (started_ && !stored_) e = Commit();
  area_->Forget(this);
  area_ = nullptr;
  return e;
}

uint32_t Msg::TextLength() const {
  return area_ == nullptr ? 0 : static_cast<uint32_t>(record_.text.size());
}

uint32_t Msg::ControlLength() const {
  return area_ == nullptr ? 0 : static_cast<uint32_t>(record_.control.size());
}

// ---- MsgArea ----

MsgArea::MsgArea(std::string path, uint16_t type)
    : path_(std::move(path)), type_(type) {}

MsgArea::~MsgArea() {
  // Shutdown() has run in the derived destructor; whatever is left is cut
  // loose so that it reports kInvalidHandle instead of touching freed data.
  for (Msg* m : messages_) m->area_ = nullptr;
}

void MsgArea::Shutdown() {
  // Walks a copy, because each Close() calls Forget(), which erases from messages_. Messages end
  // before DoClose(), so that pending ones are stored while the area still has its files and lock.
  std::vector<Msg*> open = messages_;
  for (Msg* m : open) (void)m->Close();
  messages_.clear();
  if (open_) {
    open_ = false;
    DoClose();
    locked_ = false;
  }
}

void MsgArea::Forget(Msg* msg) {
  messages_.erase(std::remove(messages_.begin(), messages_.end(), msg),
                  messages_.end());
}

MsgApiError MsgArea::Close() {
  if (!open_) return SetMsgApiError(MsgApiError::kInvalidHandle);
  if (!messages_.empty()) return SetMsgApiError(MsgApiError::kOpenMessages);
  open_ = false;
  DoClose();
  locked_ = false;
  return MsgApiError::kNone;
}

std::unique_ptr<Msg> MsgArea::OpenMsg(MsgOpenMode mode, uint32_t number) {
  if (!open_) {
    SetMsgApiError(MsgApiError::kInvalidHandle);
    return nullptr;
  }
  // Creating with number 5 gives kBadArgument; reading with number 0 gives kNotFound.
  if (mode == MsgOpenMode::kCreate ? number != 0 : number == 0) {
    SetMsgApiError(number == 0 ? MsgApiError::kNotFound
                               : MsgApiError::kBadArgument);
    return nullptr;
  }
  MsgRecord record;
  if (mode != MsgOpenMode::kCreate) {
    MsgApiError e = DoOpenMsg(mode, number, &record);
    if (e != MsgApiError::kNone) {
      SetMsgApiError(e);
      return nullptr;
    }
  }
  auto m = std::make_unique<Msg>(this, mode, std::move(record));
  // The raw pointer stays valid because a Msg cannot be copied or moved and its destructor closes
  // it, which removes the entry.
  messages_.push_back(m.get());
  return m;
}

MsgApiError MsgArea::KillMsg(uint32_t number) {
  if (!open_) return SetMsgApiError(MsgApiError::kInvalidHandle);
  if (number == 0) return SetMsgApiError(MsgApiError::kNotFound);
  MsgApiError e = DoKillMsg(number);
  if (e != MsgApiError::kNone) return SetMsgApiError(e);
  return e;
}

MsgApiError MsgArea::Lock() {
  if (!open_) return SetMsgApiError(MsgApiError::kInvalidHandle);
  if (locked_) return MsgApiError::kNone;
  MsgApiError e = DoLock();
  if (e != MsgApiError::kNone) return SetMsgApiError(e);
  locked_ = true;
  return e;
}

MsgApiError MsgArea::Unlock() {
  if (!open_) return SetMsgApiError(MsgApiError::kInvalidHandle);
  if (!locked_) return SetMsgApiError(MsgApiError::kNotLocked);
  // Cleared first, so the handle counts as unlocked even when DoUnlock() reports a failure.
  locked_ = false;
  MsgApiError e = DoUnlock();
  if (e != MsgApiError::kNone) return SetMsgApiError(e);
  return e;
}

uint32_t MsgArea::MsgnToUid(uint32_t number) {
  if (!open_) {
    SetMsgApiError(MsgApiError::kInvalidHandle);
    return 0;
  }
  return DoMsgnToUid(number);
}

uint32_t MsgArea::UidToMsgn(uint32_t uid, UidLookup lookup) {
  if (!open_) {
    SetMsgApiError(MsgApiError::kInvalidHandle);
    return 0;
  }
  return DoUidToMsgn(uid, lookup);
}

uint32_t MsgArea::HighMsg() {
  if (!open_) {
    SetMsgApiError(MsgApiError::kInvalidHandle);
    return 0;
  }
  return DoHighMsg();
}

uint32_t MsgArea::NumMsg() {
  if (!open_) {
    SetMsgApiError(MsgApiError::kInvalidHandle);
    return 0;
  }
  return DoNumMsg();
}

}  // namespace zam
