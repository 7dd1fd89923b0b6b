/*
 * Sums the CPU time of every thread listed under /proc/<pid>/task and reads the VmRSS figure from
 * /proc/<pid>/status. Both return 0 for what cannot be read, so a process that has gone reads as
 * costing nothing.
 */
#include "ProcessFigures.h"

#include <QDir>
#include <QFile>

qint64 ProcessCpuNs(qint64 pid)
{
    // The first figure of a thread's schedstat is its time on a CPU, in ns.
    qint64 total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + u'/' + task + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

long ResidentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line reads like "VmRSS:   1234 kB". After the six-character label, the first
    // space-separated field is the number in KiB.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}
