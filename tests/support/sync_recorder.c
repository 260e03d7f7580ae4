// A library for LD_PRELOAD that records, in call order, every fsync,
// fdatasync and rename a program makes, so that a test can see what only
// a power cut would otherwise show: whether a file was on the disk before
// the rename that made it whole, and the directory after.
//
// Each call appends one line to the file that GM_TEST_SYNC_LOG names
// (nothing is recorded without it), with one write, so that the lines of
// several processes never mix:
//   fsync PATH          fdatasync PATH       (the path the descriptor is open on)
//   rename FROM TO      (rename, renameat, renameat2; relative names made
//                       absolute from the working directory or the
//                       directory descriptor)
// The call itself is then made as asked, and its result returned. A
// failed call is recorded too, with " failed" at the end of its line.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kPathSize = 4096 };

static void record(const char* line) {
  const char* log = getenv("GM_TEST_SYNC_LOG");
  if (log == NULL || *log == '\0') return;
  int saved = errno;
  int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ssize_t ignored = write(fd, line, strlen(line));
    (void)ignored;
    close(fd);
  }
  errno = saved;
}

// The path that descriptor `fd` is open on ("?" when /proc does not say).
static void path_of_fd(int fd, char* path) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, kPathSize - 1);
  if (n < 0) n = 0;
  path[n] = '\0';
  if (n == 0) strcpy(path, "?");
}

// `name` made absolute: from directory descriptor `dir` (AT_FDCWD: the
// working directory).
static void absolute(int dir, const char* name, char* path) {
  if (name[0] == '/') {
    snprintf(path, kPathSize, "%s", name);
    return;
  }
  char base[kPathSize];
  if (dir == AT_FDCWD) {
    if (getcwd(base, sizeof base) == NULL) strcpy(base, "?");
  } else {
    path_of_fd(dir, base);
  }
  int n = snprintf(path, kPathSize, "%s/%s", base, name);
  if (n < 0 || n >= kPathSize) strcpy(path, "?");
}

static void record_sync(const char* call, int fd, int result) {
  char path[kPathSize], line[kPathSize + 64];
  path_of_fd(fd, path);
  int n = snprintf(line, sizeof line, "%s %s%s\n", call, path, result == 0 ? "" : " failed");
  if (n > 0 && n < (int)sizeof line) record(line);
}

static void record_rename(int from_dir, const char* from, int to_dir, const char* to, int result) {
  char from_path[kPathSize], to_path[kPathSize], line[2 * kPathSize + 32];
  absolute(from_dir, from, from_path);
  absolute(to_dir, to, to_path);
  int n = snprintf(line, sizeof line, "rename %s %s%s\n", from_path, to_path,
                   result == 0 ? "" : " failed");
  if (n > 0 && n < (int)sizeof line) record(line);
}

// The next definition of `name` (libc's), as a function pointer of the
// type of `real`: copied, as POSIX allows, since ISO C has no cast for it.
#define FIND_NEXT(real, name)              \
  do {                                     \
    void* found = dlsym(RTLD_NEXT, name);  \
    memcpy(&(real), &found, sizeof(real)); \
  } while (0)

int fsync(int fd) {
  int (*real)(int);
  FIND_NEXT(real, "fsync");
  int result = real(fd);
  record_sync("fsync", fd, result);
  return result;
}

int fdatasync(int fd) {
  int (*real)(int);
  FIND_NEXT(real, "fdatasync");
  int result = real(fd);
  record_sync("fdatasync", fd, result);
  return result;
}

int rename(const char* from, const char* to) {
  int (*real)(const char*, const char*);
  FIND_NEXT(real, "rename");
  int result = real(from, to);
  record_rename(AT_FDCWD, from, AT_FDCWD, to, result);
  return result;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  int (*real)(int, const char*, int, const char*);
  FIND_NEXT(real, "renameat");
  int result = real(from_dir, from, to_dir, to);
  record_rename(from_dir, from, to_dir, to, result);
  return result;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  int (*real)(int, const char*, int, const char*, unsigned);
  FIND_NEXT(real, "renameat2");
  int result = real(from_dir, from, to_dir, to, flags);
  record_rename(from_dir, from, to_dir, to, result);
  return result;
}
