#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <span>

class QWidget;

namespace platform {

// One control of a dialog template. Position and size are in dialog units;
// the text is UTF-8, empty for none; an icon's text is the icon's resource path.
struct DialogItem {
    enum Kind { StaticText, PushButton, TabControl, Icon };
    enum Style : unsigned {
        Border = 1,         // a one-pixel frame
        HCenter = 2,        // text centred left to right
        VCenter = 4,        // text centred top to bottom, on one line, shrunk to fit
        TabStop = 8,        // reached with the Tab key
        DefPushButton = 16, // the push button that Enter presses
    };

    int id;
    Kind kind;
    const char* text;
    int x, y, cx, cy;
    unsigned style;
};

// A dialog's client area and controls in dialog units. A horizontal unit is a
// quarter of the dialog font's average character width (over A-Z and a-z), a
// vertical unit an eighth of its line height, so the layout keeps its
// proportions whatever the font.
struct DialogTemplate {
    int id;
    int cx, cy;
    std::span<const DialogItem> items;

    // The desktop's default sans-serif at 9 points, with a Korean-capable
    // face for the characters it lacks.
    static QFont DialogFont();
    // The average character width and the line height of the font, in pixels.
    static QSize BaseUnits(const QFont& font);
    static QRect MapDialogRect(const QRect& dialogUnits, const QSize& baseUnits);

    // Gives `client` the font and the fixed size of the template and creates
    // every control as its child, in template order, which is also the Tab
    // order. Each control's objectName is its id. An icon shows at the
    // desktop's large icon size in the top left corner of its box.
    void Build(QWidget* client, const QFont& font) const;
};

} // namespace platform
