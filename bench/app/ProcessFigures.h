#pragma once

#include <QtGlobal>

// What a running process costs, read from /proc: CPU time of all its threads
// in nanoseconds, and its resident memory in KiB.
qint64 ProcessCpuNs(qint64 pid);
long ResidentKiB(qint64 pid);
