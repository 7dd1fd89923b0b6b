#pragma once

#include "Clock.h"

// A clock that tests set by hand. It replaces the program's clock while it
// lives. The local time follows the system clock until a test sets it.
class FakeClock : public platform::Clock {
public:
    FakeClock() { platform::Clock::SetInstance(this); }
    ~FakeClock() override { platform::Clock::SetInstance(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    std::uint32_t TickCount() const override { return m_tick; }
    QDateTime CurrentTime() const override
    {
        return m_time.isValid() ? m_time : platform::Clock().CurrentTime();
    }

    void SetTick(std::uint32_t tick) { m_tick = tick; }
    void AdvanceTick(std::uint32_t ms) { m_tick += ms; }
    void SetTime(const QDateTime& time) { m_time = time; }

private:
    std::uint32_t m_tick = 0;
    QDateTime m_time;
};
