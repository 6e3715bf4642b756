// Test only: a library preloaded (LD_PRELOAD) into one program of a test
// that moves the program's UDP binds to port 0 (a port the OS would choose)
// onto the first free port of RTC_BIND_PORTS (decimal ports, comma
// separated) instead. The data-conference tests put their relay on ports a
// tshark dissector claims with it (on_claimed_port.sh): the OS hands such a
// port out now and then, and the checks of the relay's capture must read
// our datagrams as what they are whatever the ports, on every run.
//
// A port of the list that is taken (EADDRINUSE) is passed over; when every
// one is taken the bind fails with EADDRINUSE rather than falling back to
// the OS's choice, so a test never passes on a port it did not ask for.
// Other sockets, binds to a given port and other errors go through as they
// are. Without RTC_BIND_PORTS the library changes nothing.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

typedef int (*BindFunction)(int, const struct sockaddr*, socklen_t);

// The next bind in the lookup order (the C library's, or a sanitizer's
// interceptor ahead of it). Threads that race to look it up find the same.
static BindFunction NextBind(void) {
  static BindFunction next;
  BindFunction found = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
  if (found == NULL) {
    found = (BindFunction)dlsym(RTLD_NEXT, "bind");
    __atomic_store_n(&next, found, __ATOMIC_RELEASE);
  }
  return found;
}

static int IsUdp(int fd) {
  int type = 0;
  socklen_t length = sizeof(type);
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM;
}

// Exported by name: the build hides symbols by default, and the program's
// calls must find this bind ahead of the C library's.
__attribute__((visibility("default"))) int bind(int fd, const struct sockaddr* addr, socklen_t length) {
  BindFunction next = NextBind();
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  const char* ports = getenv("RTC_BIND_PORTS");
  if (ports == NULL || *ports == '\0' || addr == NULL || addr->sa_family != AF_INET ||
      length < sizeof(struct sockaddr_in) || !IsUdp(fd)) {
    return next(fd, addr, length);
  }
  struct sockaddr_in wanted;
  memcpy(&wanted, addr, sizeof(wanted));
  if (wanted.sin_port != 0) return next(fd, addr, length);
  for (const char* p = ports; *p != '\0';) {
    char* end = NULL;
    unsigned long port = strtoul(p, &end, 10);
    if (end == p || (*end != ',' && *end != '\0') || port == 0 || port > 65535) {
      errno = EINVAL;  // a list the test wrote wrong: fail rather than guess
      return -1;
    }
    wanted.sin_port = htons((uint16_t)port);
    if (next(fd, (const struct sockaddr*)&wanted, sizeof(wanted)) == 0) return 0;
    if (errno != EADDRINUSE) return -1;
    p = *end == ',' ? end + 1 : end;
  }
  errno = EADDRINUSE;
  return -1;
}
