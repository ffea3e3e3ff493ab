/*
 * Runs a check with the rights of the kiosk's user. A root process forks, the child changes
 * identity and runs the check, and its exit status carries the result back, so the parent itself
 * stays root.
 */
#include "kiosk_user.h"

#include "check_definitions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KioskUser {
namespace {
// The service's environment as systemd gives it to its user: the home from the user database and
// the default folders under it.
bool becomeUser(const passwd& user) {
  // The groups and the group ID are set while the process is still root; after setuid() it could
  // no longer change them.
  if (::initgroups(user.pw_name, user.pw_gid) != 0 || ::setgid(user.pw_gid) != 0 ||
      ::setuid(user.pw_uid) != 0) {
    std::printf("FAIL: cannot check as %s: %s\n", user.pw_name, std::strerror(errno));
    return false;
  }
  ::setenv("HOME", user.pw_dir, 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_DATA_HOME");
  return true;
}
}  // namespace

bool runAsKioskUser(const std::function<bool()>& check) {
  if (::geteuid() != 0)
    return check();
  const passwd* kiosk = ::getpwnam(kioskUserName);
  if (!kiosk) {
    std::printf(
        "FAIL: library and preference file: there is no user %s, whose files they are (the "
        "board's package makes it); run as another user, the check looks at that user's own\n",
        kioskUserName);
    return false;
  }
  const passwd user = *kiosk;
  // Text still buffered at the fork would be in both processes and be printed twice.
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) {
    std::printf("FAIL: cannot check as %s: %s\n", user.pw_name, std::strerror(errno));
    return false;
  }
  if (child == 0) {
    const bool ok = becomeUser(user) && check();
    // _Exit() does not flush stdio, so the check's lines must go out first.
    std::fflush(stdout);
    std::_Exit(ok ? EXIT_SUCCESS : EXIT_FAILURE);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  // A child ended by a signal counts as a failed check.
  return WIFEXITED(status) && WEXITSTATUS(status) == EXIT_SUCCESS;
}

}  // namespace KioskUser
