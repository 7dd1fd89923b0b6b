#pragma once

#include <QString>

// Start at login through the freedesktop autostart folder: one desktop entry,
// "<appName>.desktop" in $XDG_CONFIG_HOME/autostart ($HOME/.config/autostart
// when XDG_CONFIG_HOME is unset, empty or relative). An appName that is empty
// or holds a '/' names no entry: it reads as not registered and is never written.
// None of these reports a failure; a failed write or delete leaves things as they were.
namespace platform {

// True when the entry is a regular file of at most 64 KiB of UTF-8 text without
// NUL bytes, with a [Desktop Entry] group that has an Exec key and not Hidden=true.
bool IsAutostartRegistered(const QString& appName);

// Writes the entry whole (creating the folder when missing); its Exec starts
// executablePath with the argument "/startup".
void RegisterAutostart(const QString& appName, const QString& executablePath);

// Deletes the entry; nothing when there is none.
void UnregisterAutostart(const QString& appName);

} // namespace platform
