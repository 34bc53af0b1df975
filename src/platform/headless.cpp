#include "platform/headless.h"

namespace platform {
namespace {

class HeadlessConsole : public Console {
 public:
  explicit HeadlessConsole(std::vector<ScriptKey> keys) : keys_(std::move(keys)) {}

  RawKey wait_raw_key() override {
    if (next_ >= keys_.size()) throw InputExhausted{};
    empty_inkeys_ = 0;
    RawKey key = keys_[next_++].key;
    keys_changed();
    return key;
  }

  bool may_have_key() const override { return next_ < keys_.size() && keys_[next_].tilde; }

  bool poll_raw_key(RawKey& key) override {
    if (!may_have_key()) return false;
    key = keys_[next_++].key;
    keys_changed();
    return true;
  }

  // A program that spins on INKEY() while the script holds no key a poll can
  // take (used up, or the next key is for a waiting read) would spin for
  // ever: after this many empty answers in a row the run ends as a used-up
  // key script does. A program that works while it polls, once per record,
  // stays far below the count.
  void note_inkey(bool found) override {
    if (found) {
      empty_inkeys_ = 0;
      return;
    }
    if (++empty_inkeys_ >= empty_inkey_limit) throw InputExhausted{};
  }

  void console_out(uint8_t) override {}

 private:
  static constexpr long empty_inkey_limit = 1000000;
  std::vector<ScriptKey> keys_;
  size_t next_ = 0;
  long empty_inkeys_ = 0;
};

}  // namespace

std::unique_ptr<Console> make_headless_console(std::vector<ScriptKey> keys) {
  return std::make_unique<HeadlessConsole>(std::move(keys));
}

}  // namespace platform
