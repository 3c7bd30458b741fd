/* Preloaded into the test's GNOME Shell: libsystemd's answer for a process
 * that no systemd unit runs. The test's shell is started by the test, on a
 * private session bus with no systemd on it, yet libsystemd reads the unit
 * from the cgroup file system, and where it cannot (a root without /sys) it
 * answers with an error that GNOME Shell takes as fatal for its X11
 * display, and where it can (a desktop run by systemd) it names the tester's
 * own unit, which the shell would then ask a systemd that is not on its bus
 * to start X11 services for. ENODATA is what libsystemd answers for a
 * process outside any unit, and what the shell takes for "not systemd
 * managed". */
#include <errno.h>
#include <stddef.h>

int sd_pid_get_user_unit(int pid, char** unit);

int sd_pid_get_user_unit(int pid, char** unit)
{
    (void)pid;
    if (unit != NULL) *unit = NULL;
    return -ENODATA;
}
