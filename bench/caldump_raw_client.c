/* The raw round trip: the exchanges of a full three-channel unload with
 * probes (2 TEST, 3 STATUS, 1,308 EEPROM reads, 1 NOTEST) over a serial
 * device, with blocking reads and no logic beyond finding each reply's CR.
 * Usage: caldump_raw_client DEVICE. Exit status 0, or 1 on any failure. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static int fd;

static int exchange(const char* text) {
  char frame[48];
  int n = snprintf(frame, sizeof frame, "\033%s\r", text);
  if (write(fd, frame, (size_t)n) != n) return 0;
  char c = 0;
  while (c != '\r') {
    if (read(fd, &c, 1) != 1) return 0;
  }
  return 1;
}

static int read_range(char channel, char eeprom, int from, int to) {
  char command[32];
  for (int a = from; a <= to; ++a) {
    snprintf(command, sizeof command, "$*ER%c%c%03d000", channel, eeprom, a);
    if (!exchange(command)) return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  fd = open(argv[1], O_RDWR | O_NOCTTY);
  if (fd < 0) return 1;
  struct termios t;
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  int ok = exchange("TEST") && exchange("TEST");
  for (char c = '1'; ok && c <= '3'; ++c) {
    char status[8];
    snprintf(status, sizeof status, "$*ST%c0", c);
    ok = exchange(status);
    /* Meter EEPROM: matching 56..40 in float order, frequency, layout word,
     * reversibility, linearity; probe: model, serial, linearity, frequency. */
    for (int a = 56; ok && a >= 40; a -= 4) ok = read_range(c, '1', a, a + 3);
    ok = ok && read_range(c, '1', 76, 239) && read_range(c, '1', 242, 243) &&
         read_range(c, '1', 366, 379) && read_range(c, '1', 256, 343) &&
         read_range(c, '1', 344, 365) && read_range(c, '0', 146, 157) && read_range(c, '0', 2, 5) &&
         read_range(c, '0', 10, 87) && read_range(c, '0', 102, 133);
  }
  ok = ok && exchange("TESX");
  close(fd);
  return ok ? 0 : 1;
}
