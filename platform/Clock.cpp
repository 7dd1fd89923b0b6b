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

QDateTime Clock::CurrentTime() const
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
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
