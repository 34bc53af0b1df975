// The terminal console on a pseudo-terminal: taking and giving back the
// terminal, drawing, reading keys with the escape timeout, resizing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/system.h"
#include "platform/terminal.h"
#include "platform/terminfo.h"

using namespace platform;

namespace {

struct Pty : ::testing::Test {
  int master = -1, slave = -1;
  termios original{};

  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    resize(100, 30);
    ASSERT_EQ(tcgetattr(slave, &original), 0);
    setenv("LC_ALL", "C.UTF-8", 1);
  }
  void TearDown() override {
    unsetenv("LC_ALL");
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }

  void resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &ws);
  }

  // What the console wrote, until it has been quiet for a moment.
  std::string drain() {
    std::string s;
    char buf[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) return s;
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return s;
      s.append(buf, static_cast<size_t>(n));
    }
  }

  void type(const std::string& s) {
    ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size()));
  }

  std::unique_ptr<Console> take() {
    std::string error;
    auto c = make_terminal_console_on(slave, slave, error);
    EXPECT_TRUE(c) << error;
    return c;
  }
};

bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

TEST_F(Pty, TooSmallTerminalIsRefusedAndLeftAlone) {
  resize(70, 20);
  std::string error;
  EXPECT_EQ(make_terminal_console_on(slave, slave, error), nullptr);
  EXPECT_EQ(error, "the terminal must be at least 80 columns by 25 rows (it has 70 x 20)");
  termios now;
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_EQ(now.c_lflag, original.c_lflag);
  EXPECT_EQ(drain(), "");
  // The refusal leaves nothing held: a later attempt on a large enough
  // terminal works.
  resize(80, 25);
  EXPECT_NE(make_terminal_console_on(slave, slave, error), nullptr) << error;
}

TEST_F(Pty, TakesDrawsAndGivesBackTheTerminal) {
  auto con = take();
  ASSERT_TRUE(con);
  EXPECT_TRUE(con->interactive());
  termios raw;
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_TRUE(has(drain(), "\x1b[?1049h"));

  con->screen.pages[0][2][3] = Cell{0xC9, 0x1E};
  con->screen.cursor_row[0] = 2;
  con->screen.cursor_col[0] = 4;
  con->present();
  std::string s = drain();
  EXPECT_TRUE(has(s, "\x1b[2J"));  // the first frame is drawn in full
  EXPECT_TRUE(has(s, "\x1b[93;44m\xe2\x95\x94"));
  con->present();
  EXPECT_EQ(drain(), "");  // nothing changed, the cursor is in place

  // A page that is not shown does not reach the terminal.
  con->screen.pages[1][0][0] = Cell{'Q', 0x07};
  con->present();
  EXPECT_EQ(drain(), "");
  con->screen.shown_page = 1;
  con->present();
  EXPECT_TRUE(has(drain(), "Q"));
  con->screen.shown_page = 0;
  con->present();
  drain();

  con->restore();
  s = drain();
  ASSERT_TRUE(has(s, "\x1b[?1049l"));
  // What the page held stays readable on the normal screen (the third line
  // is the last that is not blank), after the terminal's own leave sequence.
  const std::string leave = terminal_sequences(std::getenv("TERM"), slave).leave;
  ASSERT_EQ(s.substr(0, leave.size()), leave);
  EXPECT_EQ(s.substr(leave.size()), "\r\n\r\n   \xe2\x95\x94\r\n");
  termios back;
  ASSERT_EQ(tcgetattr(slave, &back), 0);
  EXPECT_EQ(back.c_lflag, original.c_lflag);
  EXPECT_EQ(back.c_iflag, original.c_iflag);
  EXPECT_EQ(back.c_oflag, original.c_oflag);
  con->restore();  // idempotent
  EXPECT_EQ(drain(), "");

  // Used again after restore(): taken again and drawn in full.
  con->present();
  s = drain();
  EXPECT_TRUE(has(s, "\x1b[?1049h"));
  EXPECT_TRUE(has(s, "\xe2\x95\x94"));
  con.reset();
  EXPECT_TRUE(has(drain(), "\x1b[?1049l"));
  ASSERT_EQ(tcgetattr(slave, &back), 0);
  EXPECT_EQ(back.c_lflag, original.c_lflag);
}

TEST_F(Pty, ReadsKeysWithTheEscapeTimeout) {
  auto con = take();
  ASSERT_TRUE(con);
  drain();
  RawKey k;
  EXPECT_FALSE(con->poll_raw_key(k));

  type("\x1b[1;5D");
  k = con->wait_raw_key();
  EXPECT_EQ(k.ch, 0);
  EXPECT_EQ(k.scan, 0x73);

  type(
      "\x1bx"
      "a");
  k = con->wait_raw_key();
  EXPECT_EQ(k.scan, 0x2D);  // Alt-X
  k = con->wait_raw_key();
  EXPECT_EQ(k.ch, 'a');

  // A lone ESC is ESC once the timeout has passed, which is short.
  auto start = std::chrono::steady_clock::now();
  type("\x1b");
  k = con->wait_raw_key();
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(k.ch, 27);
  EXPECT_EQ(k.scan, 1);
  EXPECT_LT(waited, std::chrono::milliseconds(500));

  // DEL from the terminal is Backspace; a key is found by polling too.
  type("\x7f");
  bool got = false;
  for (int i = 0; i < 100 && !got; ++i) {
    got = con->poll_raw_key(k);
    if (!got) usleep(10000);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(k.ch, 8);
  EXPECT_EQ(k.scan, 0x0E);
}

TEST_F(Pty, ConsoleOutputAppearsAtTheCursor) {
  auto con = take();
  ASSERT_TRUE(con);
  con->screen.cursor_row[0] = 5;
  con->screen.cursor_col[0] = 0;
  con->present();
  drain();
  for (char c : std::string("\r\nAre you sure? (Y/N)")) con->console_out(static_cast<uint8_t>(c));
  std::string s = drain();
  EXPECT_TRUE(has(s, "\r\n"));  // down one row, to column 0
  EXPECT_TRUE(has(s, "A"));
  EXPECT_TRUE(has(s, "(Y/N)"));
  // The question stays, and the cursor after it, while the model is
  // unchanged.
  con->present();
  EXPECT_EQ(drain(), "");
  con->console_out(0x07);
  EXPECT_EQ(drain(), "\a");
}

TEST_F(Pty, ResizeRedrawsAndASmallTerminalGetsANotice) {
  auto con = take();
  ASSERT_TRUE(con);
  con->screen.pages[0][0][0] = Cell{'M', 0x07};
  con->present();
  drain();

  resize(60, 20);
  raise(SIGWINCH);
  con->present();
  std::string s = drain();
  // Wrapped at a blank to the terminal's width.
  EXPECT_TRUE(has(s, "The terminal must be at least 80 columns by 25 rows (it has\r\n"
                     "60 x 20). Enlarge it to go on."));
  con->present();
  EXPECT_EQ(drain(), "");  // shown once

  // On a tiny terminal every line of the notice fits, and no more lines
  // than it has are written.
  resize(12, 3);
  raise(SIGWINCH);
  con->present();
  s = drain();
  size_t at = s.find("\x1b[2J");
  ASSERT_NE(at, std::string::npos);
  std::string notice = s.substr(at + 4);
  int lines = 0;
  for (size_t start = 0; start <= notice.size(); ++lines) {
    size_t end = notice.find("\r\n", start);
    if (end == std::string::npos) end = notice.size();
    EXPECT_LE(end - start, 12u) << notice;
    start = end + 2;
  }
  EXPECT_EQ(lines, 3) << notice;
  EXPECT_EQ(notice.substr(0, 21), "The terminal\r\nmust be") << notice;

  resize(120, 40);
  raise(SIGWINCH);
  con->present();
  s = drain();
  EXPECT_TRUE(has(s, "\x1b[2J"));
  EXPECT_TRUE(has(s, "M"));
}

// The sequences come from the terminal's terminfo entry: a terminal without
// an alternate screen (vt100) is drawn on its main screen; one unknown to
// terminfo gets xterm's sequences.
TEST_F(Pty, AlternateScreenOnlyWhereTheTerminalHasOne) {
  struct {
    const char* term;
    bool alternate;
  } cases[] = {{"xterm", true}, {"vt100", false}, {"no-such-terminal", true}};
  const char* before = std::getenv("TERM");
  std::string saved = before ? before : "";
  for (const auto& c : cases) {
    setenv("TERM", c.term, 1);
    {
      auto con = take();
      ASSERT_TRUE(con);
      con->present();
      std::string s = drain();
      EXPECT_EQ(has(s, "\x1b[?1049h"), c.alternate) << c.term;
      con->restore();
      EXPECT_EQ(has(drain(), "\x1b[?1049l"), c.alternate) << c.term;
    }
  }
  if (before)
    setenv("TERM", saved.c_str(), 1);
  else
    unsetenv("TERM");
}

TEST(Terminfo, PaddingIsLeftOut) {
  EXPECT_EQ(without_padding("\x1b[m\x0f$<2>"), "\x1b[m\x0f");
  EXPECT_EQ(without_padding("a$<5*/>b$"), "ab$");
}

// Ctrl-\ asks the run to stop as SIGQUIT does, whatever SET ESCAPE says;
// no program sees it, nor Ctrl-] (the suspend key, tried end to end in
// tests/e2e/pty_keys.py: stopping would stop this test).
TEST_F(Pty, CtrlBackslashIsTheWayOutAndNoProgramSeesIt) {
  auto con = take();
  ASSERT_TRUE(con);
  type("a");
  EXPECT_EQ(con->wait_raw_key().ch, 'a');
  EXPECT_EQ(pending_signal(), 0);
  type("\x1c" "b");
  EXPECT_EQ(con->wait_raw_key().ch, 'b');  // Ctrl-\ itself never arrives
  EXPECT_EQ(pending_signal(), SIGQUIT);
  request_stop(0);
  type("\x1c");
  RawKey k = con->wait_raw_key();  // nothing else to read: the wait ends for the stop
  EXPECT_EQ(k.ch, 0);
  EXPECT_EQ(k.scan, 0);
  EXPECT_EQ(pending_signal(), SIGQUIT);
  request_stop(0);
}

// Keys typed while the terminal is too small are held, not given to fields
// the user cannot see; they arrive once it is large enough again.
TEST_F(Pty, KeysWaitWhileTheTerminalIsTooSmall) {
  auto con = take();
  ASSERT_TRUE(con);
  con->present();
  drain();
  resize(70, 20);
  raise(SIGWINCH);
  con->present();
  EXPECT_TRUE(has(drain(), "Enlarge it"));
  type("xy");
  RawKey k;
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(con->poll_raw_key(k));
    usleep(10000);
  }
  resize(100, 30);
  raise(SIGWINCH);
  EXPECT_EQ(con->wait_raw_key().ch, 'x');
  EXPECT_EQ(con->wait_raw_key().ch, 'y');
}

}  // namespace
