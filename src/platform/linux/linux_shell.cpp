// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop_directory.h"
#include "profile_engine.h"
#include "program_start.h"

namespace tolvane {

namespace {

// Holds the single-instance lock of a user and display, turns end signals into calls of a handler,
// and passes program starts on to the shared helpers. A signal travels from OnEndSignal through a
// pipe to a QSocketNotifier, so the handler runs in the Qt event loop and not in signal context.
// The pipe's write end sits in a global atomic, which ties the process's signal actions to one
// listening shell. StopListening undoes the set-up and also runs from the destructor.
std::string LockFileFor(std::string_view displayName) {
  const std::string name = "tolvane-" + DisplayLockName(displayName) + ".lock";
  const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
  // A relative path is ignored like an unset one; the file would otherwise depend on the working
  // directory.
  if (runtimeDirectory && runtimeDirectory[0] == '/')
    return std::string(runtimeDirectory) + "/" + name;
  // For user 1000 and display ":0" this gives "/tmp/tolvane-1000-:0.lock".
  return "/tmp/tolvane-" + std::to_string(getuid()) + "-" + name.substr(std::strlen("tolvane-"));
}

void WarnUnusableLock(const std::string& path, const char* reason) {
  std::fprintf(stderr, "tolvane: cannot use the single-instance lock %s (%s); running anyway\n",
               path.c_str(), reason);
}

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler can reach nothing but this: the write end of the pipe of
// the listening shell, -1 while none listens.
std::atomic<int> endRequestWriteEnd{-1};

void OnEndSignal(int) {
  // write may change errno under the code that the signal interrupted, so it is put back at the
  // end.
  const int savedErrno = errno;
  const int fd = endRequestWriteEnd.load();
  const char byte = 1;
  if (fd >= 0) {
    // A full pipe already holds a request: a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

void SetEndSignalAction(void (*action)(int)) {
  struct sigaction handling {};
  handling.sa_handler = action;
  sigemptyset(&handling.sa_mask);
  // System calls that a signal interrupts are resumed where the kernel can do so, instead of
  // failing with EINTR.
  handling.sa_flags = SA_RESTART;
  for (const int signal : kEndSignals) sigaction(signal, &handling, nullptr);
}

}  // namespace

std::string DisplayLockName(std::string_view displayName) {
  // The dot is searched for after the last colon, so a host name keeps its own: "my.host:0.1"
  // becomes "my.host:0".
  if (const auto colon = displayName.rfind(':'); colon != std::string_view::npos) {
    const auto dot = displayName.find('.', colon);
    if (dot != std::string_view::npos &&
        std::all_of(displayName.begin() + dot + 1, displayName.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
      displayName = displayName.substr(0, dot);
    }
  }
  std::string escaped;
  for (const char c : displayName) {
    // '%' is escaped too, so that two displays cannot share a name: "a/b" gives "a%2Fb", while
    // "a%2Fb" gives "a%252Fb".
    if (c == '%') {
      escaped += "%25";
    } else if (c == '/') {
      escaped += "%2F";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

LinuxShell::LinuxShell(std::string_view displayName) : lockFilePath_(LockFileFor(displayName)) {}

LinuxShell::~LinuxShell() {
  StopListening();
  if (lockDescriptor_ >= 0) close(lockDescriptor_);
}

void LinuxShell::SetEndRequestHandler(std::function<void()> handler) {
  if (!handler) {
    StopListening();
    return;
  }
  // A later handler just replaces the earlier one; pipe, notifier and signal actions are set up
  // once.
  endRequestHandler_ = std::move(handler);
  if (endRequestNotifier_) return;
  // Both ends must not block: the signal handler could hang on a full pipe, and the draining loop
  // ends when read finds the pipe empty.
  if (pipe2(endRequestPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "tolvane: cannot listen for end requests (%s)\n", std::strerror(errno));
    return;
  }
  endRequestNotifier_ =
      std::make_unique<QSocketNotifier>(endRequestPipe_[0], QSocketNotifier::Read);
  QObject::connect(endRequestNotifier_.get(), &QSocketNotifier::activated, [this] {
    // Emptying the pipe merges signals that came close together into one call of the handler.
    char bytes[64];
    while (read(endRequestPipe_[0], bytes, sizeof bytes) > 0) continue;
    if (endRequestHandler_) endRequestHandler_();
  });
  // Published before the signals are caught, so that the first one already finds the pipe.
  endRequestWriteEnd.store(endRequestPipe_[1]);
  SetEndSignalAction(OnEndSignal);
}

void LinuxShell::StopListening() {
  endRequestHandler_ = {};
  if (!endRequestNotifier_) return;
  // The order matters: first no signal reaches the handler, then the descriptor is withdrawn, then
  // the notifier goes, and only then are the ends closed, whose numbers the system may reuse.
  SetEndSignalAction(SIG_DFL);
  endRequestWriteEnd.store(-1);
  endRequestNotifier_.reset();
  close(endRequestPipe_[0]);
  close(endRequestPipe_[1]);
  endRequestPipe_[0] = endRequestPipe_[1] = -1;
}

bool LinuxShell::ClaimSingleInstance() {
  if (lockDescriptor_ >= 0) return true;
  // O_NOFOLLOW refuses a symbolic link as the file. O_CLOEXEC keeps the descriptor out of started
  // programs, which would otherwise hold the lock after we end.
  const int fd =
      open(lockFilePath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    WarnUnusableLock(lockFilePath_, std::strerror(errno));
    return true;
  }
  struct stat info {};
  // Checked on the open descriptor, so it is the very file that gets locked.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    // In /tmp another user could have made it to keep us from starting.
    close(fd);
    WarnUnusableLock(lockFilePath_, "not a file of this user");
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved because close may change errno.
    const int error = errno;
    close(fd);
    // The one outcome that means another instance runs; every other failure lets the program
    // start.
    if (error == EWOULDBLOCK) return false;
    WarnUnusableLock(lockFilePath_, std::strerror(error));
    return true;
  }
  lockDescriptor_ = fd;
  return true;
}

void LinuxShell::TerminateProgram() {
  // Queued, so that the handler that asked finishes first.
  if (auto* application = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }
}

ProgramStart LinuxShell::StartProgram(const std::vector<std::string>& arguments) {
  return StartProgramByName(arguments);
}

std::string LinuxShell::MappedProgram(const std::string& name) {
  return MappedProgramIn(name, DesktopDirectoryPath());
}

}  // namespace tolvane
