#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/screen_renderer.h"
#include "platform/terminal_colors.h"
#include "platform/video.h"

namespace {

struct TerminalState {
  bool attached;
  int fd;
  termios saved;
  termios raw;
  bool linuxConsole;
  bool monochrome;  // fewer than 8 colours
  bool mouseOn;
  int columns, rows;
  bool tooSmallShown;
  int64_t lastFrameNs;
  RendererState renderer;
  std::string out;  // bytes not yet taken by the terminal, from `sent` on
  size_t sent;
};

TerminalState terminal;
unsigned char frame[ScreenBytes];

// Set by signal handlers, acted on at the next present.
volatile sig_atomic_t sizeChanged = 0;
volatile sig_atomic_t redrawNeeded = 0;

constexpr int64_t FrameIntervalNs = 1000000000 / 60;

// Own screen, no autowrap (the last column must not scroll), no bracketed
// paste (pasted text arrives as plain keys).
constexpr char SetupSequence[] = "\x1b[?1049h\x1b[?7l\x1b[?2004l\x1b[0m\x1b[H\x1b[2J";
// modifyOtherKeys: Ctrl+Enter, Ctrl+Backspace and Alt keys become tellable.
constexpr char XtermKeysOn[] = "\x1b[>4;1m";
// Clicks, drags and motion, reported in the SGR form (no 223-column limit).
constexpr char MouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char MouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// CAN first: it cancels an escape sequence that a frame left half sent.
constexpr char RestoreSequence[] =
    "\x18\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[>4m\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h"
    "\x1b[?1049l";
// The Linux console: default cursor, bell pitch and length, no xterm modes.
constexpr char LinuxRestoreSequence[] =
    "\x18\x1b[0m\x1b[?0c\x1b[10]\x1b[11]\x1b[?25h\x1b[?7h\x1b[?1049l";

int64_t NowNs(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Writes all bytes, waiting for the terminal when it is full; gives up on a
// terminal that takes nothing for a second (it may be gone). Signal safe.
void WriteAllNow(const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t done = write(terminal.fd, bytes, count);
    if (done > 0) {
      bytes += done;
      count -= static_cast<size_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == EAGAIN) {
      pollfd p = {terminal.fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) > 0) continue;
    }
    return;
  }
}

// Sends what is waiting; with wait false it takes only what the terminal
// accepts now, so that a conversion never waits for a slow terminal.
void Flush(bool wait) {
  while (terminal.sent < terminal.out.size()) {
    ssize_t done = write(terminal.fd, terminal.out.data() + terminal.sent,
                         terminal.out.size() - terminal.sent);
    if (done > 0) {
      terminal.sent += static_cast<size_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == EAGAIN && wait) {
      pollfd p = {terminal.fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) > 0) continue;
    }
    if (done < 0 && errno != EAGAIN) terminal.sent = terminal.out.size();  // terminal gone
    break;
  }
  if (terminal.sent == terminal.out.size()) {
    terminal.out.clear();
    terminal.sent = 0;
  }
}

void SendSetup() {
  WriteAllNow(SetupSequence, sizeof SetupSequence - 1);
  if (!terminal.linuxConsole) WriteAllNow(XtermKeysOn, sizeof XtermKeysOn - 1);
  if (terminal.mouseOn) WriteAllNow(MouseOn, sizeof MouseOn - 1);
}

void SendRestore() {
  if (terminal.linuxConsole) {
    WriteAllNow(LinuxRestoreSequence, sizeof LinuxRestoreSequence - 1);
  } else {
    WriteAllNow(RestoreSequence, sizeof RestoreSequence - 1);
  }
}

void QuerySize() {
  winsize size;
  if (ioctl(terminal.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    terminal.columns = size.ws_col;
    terminal.rows = size.ws_row;
  } else {
    terminal.columns = ScreenColumns;
    terminal.rows = ScreenRows;
  }
}

// Everything the terminal was given back, signal safe. Pending input (keys
// typed during a conversion, late mouse reports) is dropped, not left for
// the shell.
void RestoreNow() {
  SendRestore();
  tcsetattr(terminal.fd, TCSADRAIN, &terminal.saved);
  tcflush(terminal.fd, TCIFLUSH);
}

// The rows left on the normal screen when a signal ends the program.
std::string rowsForSignal;

void OnStop(int) {
  int savedErrno = errno;
  if (terminal.attached) {
    SendRestore();
    tcsetattr(terminal.fd, TCSADRAIN, &terminal.saved);
  }
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Continued: the SIGCONT handler has set the terminal up again.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  errno = savedErrno;
}

void OnContinue(int) {
  int savedErrno = errno;
  if (terminal.attached) {
    // The shell may have changed the modes while the program was stopped.
    tcsetattr(terminal.fd, TCSADRAIN, &terminal.raw);
    SendSetup();
    redrawNeeded = 1;
    sizeChanged = 1;
  }
  errno = savedErrno;
}

void OnResize(int) {
  sizeChanged = 1;
}

void Handle(int signalNumber, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

void Present(const Screen& screen, bool wait, const TextPointer& pointer) {
  if (!terminal.attached) return;
  if (redrawNeeded) {
    redrawNeeded = 0;
    terminal.out.clear();
    terminal.sent = 0;
    ResetRenderer(terminal.renderer, terminal.renderer.colors);
    terminal.tooSmallShown = false;
  }
  if (sizeChanged) {
    sizeChanged = 0;
    QuerySize();
    ResetRenderer(terminal.renderer, terminal.renderer.colors);
    terminal.tooSmallShown = false;
  }
  if (!terminal.out.empty()) {
    Flush(wait);
    if (!terminal.out.empty()) return;  // the terminal is still busy with the last frame
  }
  if (terminal.columns < ScreenColumns || terminal.rows < ScreenRows) {
    if (!terminal.tooSmallShown) {
      RenderTooSmall(terminal.renderer, terminal.columns, terminal.rows, terminal.out);
      terminal.tooSmallShown = true;
    }
  } else {
    std::memcpy(frame, screen.cells, ScreenBytes);
    // The pointer exists only on the terminal, never in the cells.
    if (pointer.shown) {
      ApplyTextPointer(frame, pointer.column, pointer.row, pointer.screenMask, pointer.cursorMask);
    }
    RenderFrame(terminal.renderer, frame, screen.text, screen.cursorColumn, screen.cursorRow,
                CursorStyleFromScanLines(screen.cursorStartLine, screen.cursorEndLine),
                terminal.out);
  }
  Flush(wait);
}

void Restore(const Screen* screen, int keepRows) {
  if (!terminal.attached) return;
  Flush(true);
  terminal.out.clear();
  terminal.sent = 0;
  RestoreNow();
  // Rows of 80 cells would wrap in a narrower terminal and tear the frame
  // over the shell's lines; there the closing rows are left out.
  if (keepRows > 0) QuerySize();
  if (keepRows > 0 && terminal.columns >= ScreenColumns) {
    std::string rows;
    for (int row = 1; row <= keepRows && row <= ScreenRows; ++row) {
      RenderRowAsText(screen->cells, screen->text, row, terminal.renderer.colors, rows);
      rows += "\r\n";
    }
    WriteAllNow(rows.data(), rows.size());
  }
  terminal.attached = false;
  close(terminal.fd);
  terminal.fd = -1;
}

void RestoreAtExit() {
  Restore(nullptr, 0);
}

}  // namespace

bool AttachTerminal() {
  if (terminal.attached) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || tcgetattr(fd, &terminal.saved) != 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  terminal.fd = fd;
  const char* term = std::getenv("TERM");
  terminal.linuxConsole = term != nullptr && std::strcmp(term, "linux") == 0;
  int colors = TerminalColorCount(fd);
  if (colors < 0) colors = 16;  // no terminfo: any terminal of today has them
  terminal.monochrome = colors < 8;
  ResetRenderer(terminal.renderer, colors);
  terminal.renderer.linuxConsole = terminal.linuxConsole;
  terminal.out.reserve(64 * 1024);
  terminal.sent = 0;
  terminal.mouseOn = false;
  terminal.tooSmallShown = false;
  terminal.lastFrameNs = 0;
  QuerySize();

  terminal.raw = terminal.saved;
  // Raw input, but Ctrl+C and Ctrl+Z still signal (ISIG stays on).
  terminal.raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  terminal.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  terminal.raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  terminal.raw.c_cflag |= CS8;
  terminal.raw.c_cc[VMIN] = 1;
  terminal.raw.c_cc[VTIME] = 0;

  Handle(SIGTSTP, OnStop);
  Handle(SIGCONT, OnContinue);
  Handle(SIGWINCH, OnResize);
  terminal.attached = true;
  tcsetattr(fd, TCSADRAIN, &terminal.raw);
  SendSetup();
  std::atexit(RestoreAtExit);
  return true;
}

TerminalKeys TerminalKeySource() {
  unsigned char erase = terminal.saved.c_cc[VERASE];
  return {terminal.fd, erase == _POSIX_VDISABLE ? static_cast<unsigned char>(127) : erase};
}

bool TerminalMonochrome() {
  return terminal.attached && terminal.monochrome;
}

bool TerminalAttached() {
  return terminal.attached;
}

void PresentScreen(const Screen& screen, const TextPointer& pointer) {
  if (!terminal.attached) return;
  terminal.lastFrameNs = NowNs(CLOCK_MONOTONIC_COARSE);
  Present(screen, true, pointer);
}

bool TerminalTooSmall() {
  return terminal.attached &&
         (terminal.columns < ScreenColumns || terminal.rows < ScreenRows || sizeChanged);
}

void WaitForTerminalToFit(const Screen& screen, const TextPointer& pointer) {
  while (TerminalTooSmall()) {
    Present(screen, true, pointer);  // takes in a new size, shows the notice
    if (!TerminalTooSmall()) return;
    // A resize ends the wait early (the signal interrupts it).
    poll(nullptr, 0, 100);
  }
}

void WaitUntilReadable(int fd, const Screen& screen) {
  if (!terminal.attached) return;
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, 100);
    // Readable, ended or failed: the read itself tells which.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;
    if (sizeChanged || redrawNeeded) Present(screen, true, NoPointer);
  }
}

void PresentIfDue(const Screen& screen) {
  if (!terminal.attached) return;
  int64_t now = NowNs(CLOCK_MONOTONIC_COARSE);
  if (now - terminal.lastFrameNs < FrameIntervalNs) return;
  terminal.lastFrameNs = now;
  Present(screen, false, NoPointer);
}

bool FrameDue() {
  return terminal.attached &&
         NowNs(CLOCK_MONOTONIC_COARSE) - terminal.lastFrameNs >= FrameIntervalNs;
}

void RestoreTerminal() {
  Restore(nullptr, 0);
}

void RestoreTerminalKeepingRows(const Screen& screen, int rows) {
  Restore(&screen, rows);
}

void TerminalEnableMouse() {
  if (!terminal.attached || terminal.mouseOn || terminal.linuxConsole) return;
  terminal.mouseOn = true;
  TerminalSend(MouseOn);
}

void TerminalDisableMouse() {
  if (!terminal.attached || !terminal.mouseOn) return;
  terminal.mouseOn = false;
  TerminalSend(MouseOff);
}

void TerminalSend(std::string_view bytes) {
  if (!terminal.attached) return;
  terminal.out.append(bytes.data(), bytes.size());
  Flush(true);
}

bool TerminalIsLinuxConsole() {
  return terminal.attached && terminal.linuxConsole;
}

void KeepRowsForSignal(const Screen& screen, int rows) {
  rowsForSignal.clear();
  if (!terminal.attached) return;
  for (int row = 1; row <= rows && row <= ScreenRows; ++row) {
    RenderRowAsText(screen.cells, row, terminal.renderer.colors, rowsForSignal);
    rowsForSignal += "\r\n";
  }
}

void RestoreTerminalFromSignal() {
  if (!terminal.attached) return;
  terminal.attached = false;
  RestoreNow();
  if (terminal.columns >= ScreenColumns) WriteAllNow(rowsForSignal.data(), rowsForSignal.size());
}
