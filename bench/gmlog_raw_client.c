/* The floor for gmlog: readings of channel 1 back to back over a serial
 * device, as a plain C loop takes them: one write of the framed MEASURE1,
 * blocking reads up to the reply's CR, one write of the reply to a log
 * file. Nothing is checked.
 * Usage: gmlog_raw_client DEVICE LOG COUNT [SECONDS]: COUNT readings, or
 * with SECONDS as many as fit in that time (COUNT then an upper bound).
 * Prints the readings taken; exit status 0, or 1 on any failure. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static double now_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 1;
  int fd = open(argv[1], O_RDWR | O_NOCTTY);
  int log = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || log < 0) return 1;
  long count = atol(argv[3]);
  double end = argc == 5 ? now_seconds() + atof(argv[4]) : 0;
  struct termios t;
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  static const char command[] = "\033ME100000000\r";
  long taken = 0;
  for (; taken < count && (end == 0 || now_seconds() < end); ++taken) {
    if (write(fd, command, sizeof command - 1) != (ssize_t)(sizeof command - 1)) return 1;
    char line[96];
    size_t n = 0;
    for (;;) {
      if (read(fd, &line[n], 1) != 1) return 1;
      if (line[n] == '\r' || n + 2 >= sizeof line) break;
      ++n;
    }
    line[n++] = '\n';
    if (write(log, line, n) != (ssize_t)n) return 1;
  }
  close(fd);
  close(log);
  printf("%ld\n", taken);
  return 0;
}
