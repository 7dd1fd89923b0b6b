#pragma once

#include <QDialog>

class QTextEdit;

namespace platform {

// The box of a plain OK message: the warning icon, the text, "OK", and a
// caption. The text is plain text, wrapped at word boundaries or, in a word
// too long for a line, anywhere. However long the text, the box stays within
// the screen's free area, and a text taller than that scrolls.
class MessageBox : public QDialog {
    Q_OBJECT

public:
    MessageBox(const QString& caption, const QString& text, QWidget* parent);

    // The text as the box shows it.
    QString Text() const;

private:
    void FitText(const QString& text);

    QTextEdit* m_text;
};

} // namespace platform
