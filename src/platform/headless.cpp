#include "platform/headless.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "build_config.h"

namespace platform {
namespace {

class HeadlessConsole : public Console {
 public:
  explicit HeadlessConsole(std::vector<ScriptKey> keys, int fd = -1)
      : keys_(std::move(keys)), fd_(fd) {}

  RawKey wait_raw_key() override {
    while (next_ >= keys_.size() && fd_ >= 0) read_script(true);
    if (next_ >= keys_.size()) throw InputExhausted{};
    empty_inkeys_ = 0;
    RawKey key = keys_[next_++].key;
    keys_changed();
    return key;
  }

  // While the script is still arriving and every key read so far is used,
  // a poll may find one: it looks at the input now and then.
  bool may_have_key() const override {
    return next_ < keys_.size() ? keys_[next_].tilde : fd_ >= 0;
  }

  bool poll_raw_key(RawKey& key) override {
    if (next_ >= keys_.size() && fd_ >= 0 && ++polls_ % polls_per_look == 0) read_script(false);
    if (next_ >= keys_.size() || !keys_[next_].tilde) return false;
    key = keys_[next_++].key;
    keys_changed();
    return true;
  }

  // A program that spins on INKEY() while the script holds no key a poll can
  // take (used up, or the next key is for a waiting read) would spin for
  // ever: after this many empty answers in a row the run ends as a used-up
  // key script does. A program that works while it polls, once per record,
  // stays far below the count.
  // While the script is still arriving, a spinning program is not ended:
  // every thousandth empty answer waits up to 1 ms for more of it instead.
  void note_inkey(bool found) override {
    if (found) {
      empty_inkeys_ = 0;
      return;
    }
    if (fd_ >= 0) {
      if (++empty_inkeys_ % 1000 == 0) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 1) > 0) read_script(false);
      }
      return;
    }
    if (++empty_inkeys_ >= empty_inkey_limit) throw InputExhausted{};
  }

  void console_out(uint8_t) override {}

 private:
  // Reads what the script source holds (waiting for it when wait) and adds
  // its whole keys; at its end the rest is taken as it stands.
  void read_script(bool wait) {
    pollfd p{fd_, POLLIN, 0};
    if (!wait && poll(&p, 1, 0) <= 0) return;
    // A waiting read shows what was printed before it sits waiting.
    if (wait) flush_transcript();
    char chunk[4096];
    ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return;
    bool ended = n <= 0;
    if (!ended) pending_.append(chunk, static_cast<size_t>(n));
    size_t whole = ended ? pending_.size() : complete_key_prefix(pending_);
    std::vector<ScriptKey> more;
    std::string error;
    if (!parse_key_script(pending_.substr(0, whole), more, error)) {
      std::fprintf(stderr, "%s: key script: %s\n", build::program_name, error.c_str());
      ended = true;
      more.clear();
    }
    pending_.erase(0, whole);
    if (next_ == keys_.size()) {
      keys_.clear();
      next_ = 0;
    }
    keys_.insert(keys_.end(), more.begin(), more.end());
    if (ended) fd_ = -1;
    keys_changed();
  }

  static constexpr long empty_inkey_limit = 1000000;
  static constexpr long polls_per_look = 256;
  std::vector<ScriptKey> keys_;
  size_t next_ = 0;
  long empty_inkeys_ = 0;
  int fd_ = -1;  // the script's source while it is still arriving
  std::string pending_;
  long polls_ = 0;
};

}  // namespace

std::unique_ptr<Console> make_headless_console(std::vector<ScriptKey> keys) {
  return std::make_unique<HeadlessConsole>(std::move(keys));
}

std::unique_ptr<Console> make_streaming_headless_console(int fd) {
  return std::make_unique<HeadlessConsole>(std::vector<ScriptKey>{}, fd);
}

size_t complete_key_prefix(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' && i + 1 == text.size()) return i;
    if (text[i] != '{') {
      ++i;
    } else if (i + 1 == text.size()) {
      return i;
    } else if (text[i + 1] == '{') {
      i += 2;
    } else {
      size_t close = text.find('}', i + 1);
      if (close == std::string::npos) return i;
      i = close + 1;
    }
  }
  return text.size();
}

}  // namespace platform
