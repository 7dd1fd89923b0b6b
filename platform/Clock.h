#pragma once

#include <QDateTime>
#include <cstdint>
#include <ctime>

namespace platform {

// The program's one source of time: a 32-bit millisecond tick count that wraps
// after about 49.7 days, and the local wall clock. Tests install their own
// instance so that waits and time stamps can be checked without sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds of CLOCK_MONOTONIC, truncated to 32 bits.
    virtual std::uint32_t TickCount() const;
    // The current local time, to the second.
    virtual QDateTime CurrentTime() const;

    static const Clock& Instance();
    // Installs a replacement; nullptr restores the system clock.
    static void SetInstance(const Clock* clock);

private:
    mutable std::time_t m_zoneReadAt = 0;
};

} // namespace platform
