/*
 * Runs a call that may open a dialog, and records whether that dialog was modal to its owner and
 * kept clicks away from it. Dialogs visible before the call are recorded first, so only ones shown
 * afterwards count. A 10 ms poll timer keeps firing while `open` blocks in the box's event loop.
 * It inspects the first new dialog once, probes the owner with a real click, and passes the box to
 * `whileOpen` only when it blocks, then rejects it. A single-shot watchdog rejects every new
 * dialog at the deadline. All lambdas write into one ModalBox captured by reference.
 */
#include "ModalBox.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>


namespace {

// Hidden dialogs are left out, so a dialog closed earlier does not count as shown.
QList<QDialog*> ShownDialogs()
{
    QList<QDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialogs << dialog;
    }
    return dialogs;
}

// Counts the mouse presses that reach a window's widgets.
class PressCounter : public QObject {
public:
    explicit PressCounter(QWidget* window)
        : m_window(window)
    {
        // A filter on the application sees events for every widget, including the owner's
        // children.
        qApp->installEventFilter(this);
    }
    ~PressCounter() override { qApp->removeEventFilter(this); }

    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* widget = qobject_cast<QWidget*>(watched);
            // Matching the press's top-level window counts presses on any child of the owner, but
            // not presses on the box.
            if (widget && widget->window() == m_window)
                ++presses;
        }
        return false;
    }

private:
    QWidget* m_window;
};

// A click on the window's bottom left corner, as the window system delivers
// it, which a modal box in front of the window turns away.
bool ClickReaches(QWidget* window)
{
    PressCounter counter(window);
    // Sending to the QWindow goes through the window-system path where Qt applies modal blocking.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(2, window->height() - 2));
    return counter.presses > 0;
}

} // namespace

ModalBox RunModalBox(const std::function<void()>& open, const std::function<void(QDialog*)>& whileOpen,
                     std::chrono::milliseconds deadline)
{
    const QList<QDialog*> before = ShownDialogs();
    const auto newDialogs = [&] {
        QList<QDialog*> dialogs = ShownDialogs();
        dialogs.removeIf([&](QDialog* dialog) { return before.contains(dialog); });
        return dialogs;
    };

    ModalBox seen;
    QTimer poll;
    const auto look = [&] {
        const QList<QDialog*> dialogs = newDialogs();
        // Acts at most once: after the first new dialog, later ticks and the final call after
        // `open` return early.
        if (seen.shown || dialogs.isEmpty())
            return;
        // Stopping first keeps ticks from re-entering while the probe click or `whileOpen` spins
        // events.
        poll.stop();
        const QPointer<QDialog> box = dialogs.first();
        seen.shown = true;
        QWidget* owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        // An application-modal box, or one without an owner window, gives false.
        seen.modal = QApplication::activeModalWidget() == box && box->windowModality() == Qt::WindowModal && owner;
        seen.ownerTookInput = owner && ClickReaches(owner);
        if (seen.Blocks())
            whileOpen(box);
        // The QPointer is null if `whileOpen` deleted the box, so a freed dialog is not touched.
        if (box && box->isVisible())
            box->reject();
    };
    QObject::connect(&poll, &QTimer::timeout, look);
    poll.start(10);

    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        // Rejecting every new dialog unwinds nested exec loops, so a hung `open` returns with
        // timedOut set.
        seen.timedOut = true;
        for (QDialog* dialog : newDialogs())
            dialog->reject();
    });
    watchdog.start(deadline);

    open();
    // A box that outlives the call that opened it is not modal.
    look();
    return seen;
}
