/*
 * Opens the display named by DISPLAY once and finds a viewable top-level window by its exact WM
 * name. It remembers where that window sits on the root window and copies screen rectangles given
 * relative to that spot. FindWindow has to succeed before Grab reads the right place, since
 * m_window and m_origin start at zero. The X error handler is replaced for the whole process, so a
 * failed request returns instead of ending the program.
 */
#include "WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window that goes away between two reads is not worth ending the benchmark.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

WindowPixels::WindowPixels()
    : m_display(XOpenDisplay(nullptr))
{
    XSetErrorHandler(IgnoreError);
}

WindowPixels::~WindowPixels()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool WindowPixels::FindWindow(const QString& title)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return false;
    m_window = 0;
    // Only direct children of the root are searched, and the first viewable one whose title
    // matches wins.
    for (unsigned i = 0; i < count && !m_window; ++i) {
        XTextProperty name{};
        XWindowAttributes attributes{};
        if (XGetWMName(m_display, children[i], &name) && name.value) {
            if (QString::fromUtf8(reinterpret_cast<const char*>(name.value), int(name.nitems)) == title
                && XGetWindowAttributes(m_display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                m_window = children[i];
            XFree(name.value);
        }
    }
    if (children)
        XFree(children);
    Window child = 0;
    int x = 0;
    int y = 0;
    if (m_window)
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    m_origin = QPoint(x, y);
    return m_window != 0;
}

QByteArray WindowPixels::Grab(const QRect& area) const
{
    // The pixels come from the root window, so whatever covers the area is copied too. The result
    // is bytes_per_line * height bytes, which includes any row padding.
    const QRect onScreen = area.translated(m_origin);
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), onScreen.x(), onScreen.y(),
                              unsigned(onScreen.width()), unsigned(onScreen.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QByteArray bytes(image->data, image->bytes_per_line * image->height);
    XDestroyImage(image);
    return bytes;
}
