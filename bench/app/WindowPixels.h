#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>

// The pixels of another program's window on the X display of DISPLAY, read
// the way a screenshot reads them: what the X server shows, not what the
// program believes it drew.
class WindowPixels {
public:
    WindowPixels();
    ~WindowPixels();
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    bool HasDisplay() const { return m_display != nullptr; }
    // Looks for a top-level window of this title; false until one is mapped.
    bool FindWindow(const QString& title);
    // The pixels of the screen under `area`, in window coordinates; empty
    // when unreadable.
    QByteArray Grab(const QRect& area) const;

private:
    struct _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    QPoint m_origin;
};
