/*
 * The constructor saves the variable's earlier value and the destructor puts it back, so objects
 * for the same name must end in reverse order.
 */
#ifndef ZAM_PLATFORM_TESTING_SCOPED_ENV_H_
#define ZAM_PLATFORM_TESTING_SCOPED_ENV_H_

#include <stdlib.h>

#include <optional>
#include <string>

namespace zam {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = ::getenv(name);
    // Copied because setenv may invalidate getenv's pointer; no value means the variable was
    // unset, not empty.
    if (old != nullptr) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace zam

#endif  // ZAM_PLATFORM_TESTING_SCOPED_ENV_H_
