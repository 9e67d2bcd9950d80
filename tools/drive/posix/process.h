// What /proc tells of a process on Linux, beside the core's process
// handling (process.cpp).
#pragma once

namespace drive {

// CPU time (user + system) a process has used so far, in seconds, its
// resident memory now and the most it has had, from /proc.
double cpu_seconds(long pid);
long rss_kib(long pid);
long peak_rss_kib(long pid);

}  // namespace drive
