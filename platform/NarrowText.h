#pragma once

#include <QByteArrayView>
#include <QString>
#include <string>

// Narrow text is 8-bit text in the local encoding (UTF-8 on Linux); wide text
// is QString. Bytes that are not valid in the local encoding become U+FFFD.
namespace platform {

QString WideFromNarrow(QByteArrayView narrow);
std::string NarrowFromWide(const QString& wide);

// The broker carries UTF-8; these cross between it and narrow text.
std::string NarrowFromUtf8(const char* utf8);
std::string Utf8FromNarrow(const std::string& narrow);

} // namespace platform
