#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/charset.h"
#include "platform/keydecode.h"
#include "platform/system.h"
#include "platform/termdraw.h"
#include "platform/terminfo.h"

namespace platform {
namespace {

// How long after an ESC another byte still counts as part of the same key:
// long enough for a sequence that a terminal sends in one write to arrive
// whole, short enough that a lone ESC does not feel slow.
constexpr int escape_timeout_ms = 40;
// While a program runs, the keyboard is polled on every taken jump; the
// descriptor is looked at no more often than this, and the screen drawn no
// more often than present_interval_ms.
constexpr int poll_interval_ms = 5;
constexpr int present_interval_ms = 40;
// A waiting key read wakes this often to see whether a signal asks the
// process to end.
constexpr int idle_wake_ms = 200;

// The terminal's sequences that take it (alternate screen, no wrap, cursor
// shown) and give it back, from its terminfo entry (platform/terminfo.h);
// kept in fixed buffers because the signal handlers write them.
constexpr size_t sequence_room = 256;
struct Sequence {
  char bytes[sequence_room];
  size_t length = 0;
  void set(const std::string& s) {
    length = std::min(s.size(), sequence_room);
    std::memcpy(bytes, s.data(), length);
  }
};
Sequence enter_sequence, leave_sequence;

// The terminal's state, reached from the signal handlers too: what they
// touch is written only with those signals blocked, or is sig_atomic_t.
struct Tty {
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};  // the settings found at start, put back when leaving
  termios raw{};
  bool in_use = false;
  volatile std::sig_atomic_t raw_on = 0;  // raw mode and alternate screen in force
  volatile std::sig_atomic_t wanted = 0;  // the console holds the terminal (not restored)
  volatile std::sig_atomic_t redraw = 0;  // draw everything again (SIGCONT, SIGWINCH)
  volatile std::sig_atomic_t resized = 0;
};
Tty tty;

// SIGQUIT is not among them: like SIGTERM it ends the run through the normal
// closing path (see install_signal_handlers).
const int handled_signals[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGABRT,
                               SIGSEGV, SIGBUS,  SIGFPE,   SIGILL};
constexpr int handled_count = sizeof(handled_signals) / sizeof(handled_signals[0]);
struct sigaction old_actions[handled_count];
bool handlers_installed = false;
bool atexit_registered = false;

// The coarse clock (a few milliseconds' resolution) is ten times cheaper
// than the precise one, and the keyboard is polled on every taken jump.
int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes everything, waiting when the descriptor is non-blocking; gives up
// on an error (a terminal that hung up). Safe in a signal handler.
void write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
    } else if (w < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else if (!(w < 0 && errno == EINTR)) {
      return;
    }
  }
}

// Both safe in a signal handler.
void enter_raw() {
  if (tty.raw_on) return;
  tcsetattr(tty.in_fd, TCSADRAIN, &tty.raw);
  write_all(tty.out_fd, enter_sequence.bytes, enter_sequence.length);
  tty.raw_on = 1;
  tty.redraw = 1;
}

void leave_raw() {
  if (!tty.raw_on) return;
  write_all(tty.out_fd, leave_sequence.bytes, leave_sequence.length);
  // Keys typed but not read are dropped rather than left to the shell.
  tcsetattr(tty.in_fd, TCSAFLUSH, &tty.saved);
  tty.raw_on = 0;
}

bool in_foreground() {
  pid_t fg = tcgetpgrp(tty.in_fd);
  return fg <= 0 || fg == getpgrp();  // not our controlling terminal: go ahead
}

// Blocks the signals whose handlers touch the terminal, for the lifetime of
// the guard, so that a sequence is never cut by the suspend's own output.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTSTP);
    sigaddset(&s, SIGCONT);
    sigaddset(&s, SIGWINCH);
    sigprocmask(SIG_BLOCK, &s, &old_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

int action_index(int sig) {
  for (int i = 0; i < handled_count; ++i)
    if (handled_signals[i] == sig) return i;
  return -1;
}

void on_signal(int sig, siginfo_t* info, void*) {
  int saved_errno = errno;
  switch (sig) {
    case SIGTSTP: {
      // Give the terminal back, then stop as the default action would.
      leave_raw();
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      struct sigaction ours;
      sigaction(SIGTSTP, &dfl, &ours);
      sigset_t s;
      sigemptyset(&s);
      sigaddset(&s, SIGTSTP);
      sigprocmask(SIG_UNBLOCK, &s, nullptr);
      raise(SIGTSTP);
      // Continued: SIGCONT has taken the terminal again.
      sigaction(SIGTSTP, &ours, nullptr);
      break;
    }
    case SIGCONT:
      if (tty.wanted && in_foreground()) enter_raw();
      tty.redraw = 1;
      break;
    case SIGWINCH:
      tty.resized = 1;
      tty.redraw = 1;
      break;
    default: {
      // A fatal signal: give the terminal back, then let the action that was
      // there before (the default, or a sanitizer's report) take its course.
      leave_raw();
      int i = action_index(sig);
      if (i >= 0) sigaction(sig, &old_actions[i], nullptr);
      // A fault returns to the faulting instruction, which faults again
      // under the old action; a sent signal is sent again.
      bool fault = info && info->si_code > 0 &&
                   (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL);
      if (!fault) raise(sig);
      break;
    }
  }
  errno = saved_errno;
}

void install_handlers() {
  struct sigaction sa {};
  sa.sa_sigaction = on_signal;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < handled_count; ++i) sigaction(handled_signals[i], &sa, &old_actions[i]);
  handlers_installed = true;
}

void remove_handlers() {
  if (!handlers_installed) return;
  handlers_installed = false;
  for (int i = 0; i < handled_count; ++i) sigaction(handled_signals[i], &old_actions[i], nullptr);
}

void leave_at_exit() {
  leave_raw();
}

constexpr long poll_idle_every = 1000;

// Word-wraps a notice to the terminal's width and cuts it to its height, so
// that it reads whole on a terminal too small for the screen.
std::string fit_to_terminal(const std::string& text, int cols, int rows) {
  std::string out, line;
  int lines = 0;
  auto finish_line = [&] {
    if (lines < rows) {
      if (lines > 0) out += "\r\n";
      out += line;
    }
    ++lines;
    line.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end + 1;
    while (static_cast<int>(word.size()) > cols && cols > 0) {
      if (!line.empty()) finish_line();
      line = word.substr(0, static_cast<size_t>(cols));
      word.erase(0, static_cast<size_t>(cols));
      finish_line();
    }
    if (word.empty()) continue;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > cols) finish_line();
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) finish_line();
  return out;
}

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(bool utf8) : decoder_(utf8) {
    make_glyphs(utf8, glyphs_);
    out_.reserve(32768);
    keys_.reserve(64);
    query_size();
  }

  ~TerminalConsole() override {
    restore();
    remove_handlers();
    tty.in_use = false;
  }

  RawKey wait_raw_key() override {
    for (;;) {
      RawKey k;
      if (next_key(k)) return k;
      // The system looks at the signal as soon as this returns.
      if (pending_signal()) return RawKey{0, 0};
      if (hung_up_) throw InputExhausted{};
      if (tty.redraw || !tty.raw_on) present();
      int timeout = idle_wake_ms;
      if (decoder_.waiting())
        timeout =
            static_cast<int>(std::max<int64_t>(0, escape_timeout_ms - (now_ms() - last_byte_ms_)));
      read_input(timeout);
    }
  }

  bool poll_raw_key(RawKey& key) override {
    if (next_key(key)) return true;
    if (hung_up_) throw InputExhausted{};
    int64_t now = now_ms();
    if (now - last_read_ms_ >= poll_interval_ms || decoder_.waiting()) {
      last_read_ms_ = now;
      read_input(0);
    }
    if (now - last_present_ms_ >= present_interval_ms || tty.redraw) present();
    return next_key(key);
  }

  // A program spinning on INKEY() must not burn a core: after a long run of
  // empty answers, every poll_idle_every-th empty answer waits up to 1 ms for
  // a key (a key ends the wait at once). A program that works while it polls
  // loses at most a millisecond per thousand polls.
  void note_inkey(bool found) override {
    if (found) {
      empty_inkeys_ = 0;
      return;
    }
    if (++empty_inkeys_ % poll_idle_every == 0 && !hung_up_) read_input(1);
  }

  void console_out(uint8_t b) override {
    if (hung_up_) return;
    if (b == 0x07) {
      if (take()) write_all(tty.out_fd, "\a", 1);
      return;
    }
    present();
    if (!tty.raw_on || too_small_) return;
    int r = frame_.cursor_row, c = frame_.cursor_col;
    if (r < 0 || c < 0) return;
    switch (b) {
      case 0x0D:
        c = 0;
        break;
      case 0x0A:
        if (r < screen_rows - 1) ++r;
        break;
      case 0x08:
        if (c > 0) --c;
        break;
      default: {
        // Written as the PC's console would: in the attribute of the cell
        // it lands on, the cursor moving on and wrapping without scrolling.
        uint8_t attr = frame_.cells[r][c].attr;
        if (frame_.attr != attr) {
          out_ += sgr_for_attr(attr);
          frame_.attr = attr;
        }
        out_.append(glyphs_.bytes[b], glyphs_.length[b]);
        if (++c < screen_cols) {
          frame_.cursor_col = c;
        } else {
          frame_.cursor_row = frame_.cursor_col = -1;  // past the last column: not trusted
          c = 0;
          if (r < screen_rows - 1) ++r;
        }
      }
    }
    move_cursor(r, c, frame_, out_);
    flush();
    // The glyphs are not in the model: they stay on the terminal until the
    // cells under them change, and the cursor stays after them until the
    // model's cursor moves.
    overlay_ = true;
    overlay_row_ = r;
    overlay_col_ = c;
    int p = screen.shown_page & 1;
    overlay_page_ = p;
    overlay_model_row_ = screen.cursor_row[p];
    overlay_model_col_ = screen.cursor_col[p];
  }

  void present() override {
    if (hung_up_ || !take()) return;
    if (tty.resized) {
      tty.resized = 0;
      query_size();
    }
    if (tty.redraw) {
      tty.redraw = 0;
      frame_.valid = false;
      small_notice_shown_ = false;
      overlay_ = false;  // a full redraw wipes the console's glyphs
    }
    last_present_ms_ = now_ms();
    if (too_small_) {
      if (!small_notice_shown_) {
        out_ += "\x1b[0m\x1b[H\x1b[2J";
        std::string notice = size_message();
        notice[0] = 'T';
        out_ += fit_to_terminal(notice + ". Enlarge it to go on.", cols_, rows_);
        flush();
        small_notice_shown_ = true;
        frame_.valid = false;
      }
      return;
    }
    int p = screen.shown_page & 1;
    int row = screen.cursor_row[p], col = screen.cursor_col[p];
    if (overlay_ && overlay_page_ == p && overlay_model_row_ == row && overlay_model_col_ == col) {
      row = overlay_row_;
      col = overlay_col_;
    } else {
      overlay_ = false;
    }
    render_frame(screen.pages[p], row, col, glyphs_, frame_, out_);
    flush();
  }

  void restore() override {
    bool left;
    {
      SignalBlock block;
      tty.wanted = 0;
      left = tty.raw_on;
      leave_raw();
    }
    frame_.valid = false;
    overlay_ = false;
    // The alternate screen is gone with everything on it. What the shown
    // page still holds (the normal end clears it; an error abort leaves its
    // message there) is written on the normal screen, so it can be read.
    if (left && !hung_up_) {
      out_.clear();
      append_page_text(out_);
      write_all(tty.out_fd, out_.data(), out_.size());
      out_.clear();
    }
  }

  bool interactive() const override { return true; }

  std::string size_message() const {
    return "the terminal must be at least 80 columns by 25 rows (it has " + std::to_string(cols_) +
           " x " + std::to_string(rows_) + ")";
  }
  bool too_small() const { return too_small_; }

 private:
  // Takes the terminal if it is not held (at start, after restore() or
  // after a stop); false while the process is in the background.
  bool take() {
    if (tty.raw_on) return true;
    if (!in_foreground()) return false;
    SignalBlock block;
    tty.wanted = 1;
    enter_raw();
    tty.resized = 1;  // it may have changed meanwhile
    return true;
  }

  void query_size() {
    winsize ws{};
    if (ioctl(tty.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      cols_ = ws.ws_col;
      rows_ = ws.ws_row;
    } else {
      cols_ = screen_cols;  // size unknown: assume it fits
      rows_ = screen_rows;
    }
    too_small_ = cols_ < screen_cols || rows_ < screen_rows;
  }

  // The shown page as plain lines, up to the last one that is not blank.
  void append_page_text(std::string& out) const {
    const auto& page = screen.pages[screen.shown_page & 1];
    auto blank = [&](const Cell& cell) {
      return glyphs_.length[cell.ch] == 1 && glyphs_.bytes[cell.ch][0] == ' ';
    };
    int last = -1;
    for (int r = 0; r < screen_rows; ++r)
      for (const Cell& cell : page[r])
        if (!blank(cell)) last = r;
    for (int r = 0; r <= last; ++r) {
      int end = screen_cols;
      while (end > 0 && blank(page[r][end - 1])) --end;
      for (int c = 0; c < end; ++c)
        out.append(glyphs_.bytes[page[r][c].ch], glyphs_.length[page[r][c].ch]);
      // Written in the terminal's own mode, which may add the CR itself.
      bool adds_cr = (tty.saved.c_oflag & OPOST) && (tty.saved.c_oflag & ONLCR);
      out += adds_cr ? "\n" : "\r\n";
    }
  }

  // Keys typed while the terminal is too small for the screen are held
  // until it is large enough again: the program's fields are not in view.
  bool next_key(RawKey& key) {
    take_reserved_keys();
    if (too_small_ || next_ >= keys_.size()) return false;
    key = keys_[next_++];
    if (next_ == keys_.size()) {
      keys_.clear();
      next_ = 0;
    }
    return true;
  }

  // The keys of the terminal itself, which no program reads: Ctrl-\ ends
  // the run at once as SIGQUIT does (every file closed, the terminal given
  // back, status 131), even with SET ESCAPE OFF; Ctrl-] suspends it as
  // Ctrl-Z does in a shell (the screen comes back on fg). Ctrl-C and Ctrl-Z
  // stay keys of the program. They act as soon as they are read, also while
  // other keys are held.
  void take_reserved_keys() {
    for (size_t i = next_; i < keys_.size();) {
      const uint8_t ch = keys_[i].ch;
      if (ch != terminal_quit_key && ch != terminal_suspend_key) {
        ++i;
        continue;
      }
      keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
      if (ch == terminal_quit_key) {
        request_stop(SIGQUIT);
      } else {
        raise(SIGTSTP);  // the handler gives the terminal back and stops
        tty.redraw = 1;
      }
    }
  }

  // Waits up to timeout_ms for input, reads what is there and decodes it.
  void read_input(int timeout_ms) {
    pollfd p{tty.in_fd, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r < 0) return;  // a signal: the caller looks at it
    int64_t now = now_ms();
    if (r > 0 && (p.revents & POLLIN)) {
      uint8_t buf[256];
      ssize_t got = read(tty.in_fd, buf, sizeof buf);
      if (got > 0) {
        // Bytes held from before the timeout ran out are taken as they
        // stand before the new ones are looked at.
        if (decoder_.waiting() && now - last_byte_ms_ >= escape_timeout_ms) decoder_.expire(keys_);
        decoder_.feed(buf, static_cast<size_t>(got), keys_);
        last_byte_ms_ = now;
        // A letter the PC character set lacks is refused out loud, never
        // dropped without a sign.
        if (decoder_.take_refused() > 0 && tty.raw_on) write_all(tty.out_fd, "\a", 1);
        return;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
      hang_up();  // readable and nothing there: end of input
      return;
    }
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      hang_up();
      return;
    }
    if (decoder_.waiting() && now - last_byte_ms_ >= escape_timeout_ms) decoder_.expire(keys_);
  }

  // The terminal is gone. With SIGHUP pending the system ends on its own;
  // otherwise the next key read ends the run as a used-up key script does.
  void hang_up() {
    hung_up_ = true;
    restore();
  }

  void flush() {
    if (out_.empty()) return;
    {
      SignalBlock block;
      if (tty.raw_on) write_all(tty.out_fd, out_.data(), out_.size());
    }
    out_.clear();
  }

  KeyDecoder decoder_;
  std::vector<RawKey> keys_;  // decoded, not yet handed out
  size_t next_ = 0;
  Glyphs glyphs_;
  TermFrame frame_;
  std::string out_;
  int64_t last_byte_ms_ = 0, last_read_ms_ = 0, last_present_ms_ = 0;
  int cols_ = screen_cols, rows_ = screen_rows;
  bool too_small_ = false, small_notice_shown_ = false;
  bool hung_up_ = false;
  long empty_inkeys_ = 0;
  bool overlay_ = false;
  int overlay_row_ = 0, overlay_col_ = 0, overlay_page_ = 0;
  int overlay_model_row_ = 0, overlay_model_col_ = 0;
};

}  // namespace

std::unique_ptr<Console> make_terminal_console_on(int in_fd, int out_fd, std::string& error) {
  if (tty.in_use) {
    error = "the terminal is already in use";
    return nullptr;
  }
  if (!isatty(in_fd) || !isatty(out_fd)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  termios saved;
  if (tcgetattr(in_fd, &saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  tty.in_fd = in_fd;
  tty.out_fd = out_fd;
  TerminalSequences sequences = terminal_sequences(std::getenv("TERM"), out_fd);
  enter_sequence.set(sequences.enter);
  leave_sequence.set(sequences.leave);
  auto console = std::make_unique<TerminalConsole>(environment_is_utf8());
  if (console->too_small()) {
    error = console->size_message();
    return nullptr;  // nothing was changed yet
  }
  tty.saved = saved;
  tty.raw = saved;
  tty.raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF);
  tty.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tty.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tty.raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  tty.raw.c_cflag |= CS8;
  tty.raw.c_cc[VMIN] = 0;  // reads never wait: poll() does the waiting
  tty.raw.c_cc[VTIME] = 0;
  tty.in_use = true;
  tty.raw_on = 0;
  tty.redraw = 0;
  tty.resized = 0;
  install_handlers();
  if (!atexit_registered) {
    std::atexit(leave_at_exit);
    atexit_registered = true;
  }
  {
    SignalBlock block;
    tty.wanted = 1;
    enter_raw();
  }
  return console;
}

std::unique_ptr<Console> make_terminal_console(std::string& error) {
  return make_terminal_console_on(STDIN_FILENO, STDOUT_FILENO, error);
}

}  // namespace platform
