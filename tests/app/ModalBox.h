#pragma once

#include <QDialog>

#include <chrono>
#include <functional>

// What one box that a call opened did while it was open.
struct ModalBox {
    bool shown = false;
    // It was the active modal widget, modal to the window that owns it.
    bool modal = false;
    // A click on the owner's window reached the owner while the box was open.
    bool ownerTookInput = false;
    // The call had not returned by the deadline.
    bool timedOut = false;

    bool Blocks() const { return modal && !ownerTookInput; }
};

// Calls `open`, which may show a box (a dialog) modal to its parent window and
// return when it ends. While the box is open, `whileOpen` gets it and should
// end it; a box still open afterwards is rejected. A box that does not block
// its owner is rejected at once without `whileOpen`, and when `open` has not
// returned after `deadline` every dialog it showed is rejected, so that a
// regression fails the test in seconds instead of hanging it.
ModalBox RunModalBox(const std::function<void()>& open, const std::function<void(QDialog*)>& whileOpen,
                     std::chrono::milliseconds deadline = std::chrono::seconds(30));
