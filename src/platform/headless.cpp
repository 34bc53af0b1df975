#include "platform/headless.h"

namespace platform {
namespace {

class HeadlessConsole : public Console {
 public:
  explicit HeadlessConsole(std::vector<ScriptKey> keys) : keys_(std::move(keys)) {}

  RawKey wait_raw_key() override {
    if (next_ >= keys_.size()) throw InputExhausted{};
    return keys_[next_++].key;
  }

  bool poll_raw_key(RawKey& key) override {
    if (next_ >= keys_.size() || !keys_[next_].tilde) return false;
    key = keys_[next_++].key;
    return true;
  }

  void console_out(uint8_t) override {}

 private:
  std::vector<ScriptKey> keys_;
  size_t next_ = 0;
};

}  // namespace

std::unique_ptr<Console> make_headless_console(std::vector<ScriptKey> keys) {
  return std::make_unique<HeadlessConsole>(std::move(keys));
}

}  // namespace platform
