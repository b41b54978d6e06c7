/* Preloaded into the real cantelior by shell_launch_bench: after every glfwSwapBuffers it appends
 * the monotonic time in nanoseconds as one decimal line to the file named by CANTELIOR_FRAME_PROBE. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*swap_fn)(void*);

void glfwSwapBuffers(void* window) {
  static swap_fn real;
  static int fd = -2;
  if (!real) real = (swap_fn)dlsym(RTLD_NEXT, "glfwSwapBuffers");
  if (real) real(window);
  if (fd == -2) {
    const char* path = getenv("CANTELIOR_FRAME_PROBE");
    fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  }
  if (fd < 0) return;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  char line[32];
  int n = snprintf(line, sizeof line, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
  if (n > 0) (void)!write(fd, line, (size_t)n);
}
