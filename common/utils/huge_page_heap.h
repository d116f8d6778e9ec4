// The process's heap in transparent huge pages where the system hands them
// out only on request. Filling hundreds of megabytes (a large model, the
// renderer's caches, the GL driver's copies of them) is then a fault per
// 2 MiB instead of one per 4 KiB; on a virtual machine each fault is dear.
// glibc's allocator asks for huge pages when its "glibc.malloc.hugetlb"
// tunable says so, and it reads its tunables from the environment only as a
// process starts: so the program is started through a small launcher that
// adds the tunable before the program's own libraries are loaded, or,
// started directly, starts itself again once with the tunable added.
#pragma once

#include <optional>
#include <string>

namespace mirova::utils {

// The tunables text with the heap's added after what `current` holds (null:
// nothing set): huge pages, and the large-block limits the allocator would
// reach on its own later, each unless `current` names it; nullopt when
// `current` already names the huge-page one, which is the user's choice.
std::optional<std::string> TunablesWithHugePages(const char* current);

// Called first thing in main. Where the kernel gives huge pages only on
// request and glibc knows the tunable, runs the program again (the same
// process, through exec) with the tunable added, and does not return;
// returns when there is nothing to gain or the exec fails. In the process
// started again, it puts the environment back as it was, so that the
// processes it starts do not inherit the tunable, and returns.
void RestartWithHugePageHeap(char** argv);

// For the launcher: runs `program` in place of this process (exec) with the
// tunable added where it helps, marked so that the program does not start
// itself again. Returns only when the exec failed (errno tells why), with
// the environment as it was.
void StartWithHugePageHeap(const char* program, char** argv);

// The environment of a process started by either of the two put back as it
// was before; false when this process was not started so.
bool RestoreEnvironmentAfterRestart();

}  // namespace mirova::utils
