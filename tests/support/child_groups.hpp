// The process groups of the children a test program has running, ended when the program is
// ended by SIGTERM, SIGINT or SIGHUP (a wrapper's limit, a stage's timeout, Ctrl+C): the
// signal reaches only the program's own group, and no destructor runs then. Any thread.
#pragma once

#include <sys/types.h>

namespace vantori::test {

// Notes the group `pgid` as live. The first call installs the handler, which kills every live
// group and then ends the program by the signal it got. Fails the current test when there are
// more live groups than the table holds: that group would outlive such an end.
void note_live_group(pid_t pgid);
// Forgets `pgid`; a group that was never noted or is forgotten already: nothing.
void forget_group(pid_t pgid);

}  // namespace vantori::test
