#include "Clock.h"

#include <ctime>

namespace platform {

namespace {
const Clock systemClock;
const Clock* current = &systemClock;
} // namespace

std::uint32_t Clock::TickCount() const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u
                  + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

// Qt's local time looks at /etc/localtime again on every conversion; the C
// library keeps the zone it last read, and is asked to look again once a
// second, which is soon enough to follow a change of the system's zone. The
// time carries its offset, so comparing two times needs no zone at all.
QDateTime Clock::CurrentTime() const
{
    const std::time_t now = std::time(nullptr);
    if (now != m_zoneReadAt) {
        tzset();
        m_zoneReadAt = now;
    }
    std::tm local{};
    localtime_r(&now, &local);
    return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                     QTime(local.tm_hour, local.tm_min, local.tm_sec), Qt::OffsetFromUTC,
                     static_cast<int>(local.tm_gmtoff));
}

const Clock& Clock::Instance()
{
    return *current;
}

void Clock::SetInstance(const Clock* clock)
{
    current = clock ? clock : &systemClock;
}

} // namespace platform
