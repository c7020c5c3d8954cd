// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of waking ten times a second for any program: no toolkit, no
// window, only a 100 ms timerfd read in a loop.
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

int main() {
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const itimerspec period{{0, 100'000'000}, {0, 100'000'000}};
  if (timer < 0 || timerfd_settime(timer, 0, &period, nullptr) != 0) {
    std::perror("timerfd-floor");
    return 1;
  }
  std::uint64_t expirations = 0;
  while (read(timer, &expirations, sizeof expirations) == sizeof expirations) {
  }
  std::perror("timerfd-floor");
  return 1;
}
