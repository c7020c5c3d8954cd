// SPDX-License-Identifier: GPL-3.0-or-later
// Moves free memory the way a busy machine does: maps 32 to 256 MiB, touches
// every page, holds it up to 60 ms and unmaps it, at irregular moments so that
// no timer of a resting program keeps step with it. Ends with its parent.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <random>

int main() {
  const pid_t parent = getppid();
  std::minstd_rand random(1);
  std::uniform_int_distribution<std::size_t> mebibytes(32, 256);
  std::uniform_int_distribution<useconds_t> pause(0, 60000);
  const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  while (getppid() == parent) {
    const std::size_t size = mebibytes(random) << 20;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return 1;
    for (std::size_t at = 0; at < size; at += pageSize) static_cast<volatile char*>(block)[at] = 1;
    usleep(pause(random));
    munmap(block, size);
    usleep(pause(random));
  }
  return 0;
}
