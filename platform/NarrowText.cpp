#include "NarrowText.h"

#include <algorithm>

namespace platform {

// Text that is all ASCII reads the same in the local encoding and in Latin-1,
// and Latin-1 needs no decoder set up for it.
QString WideFromNarrow(QByteArrayView narrow)
{
    const bool ascii = std::all_of(narrow.begin(), narrow.end(), [](char c) { return (c & 0x80) == 0; });
    return ascii ? QString::fromLatin1(narrow) : QString::fromLocal8Bit(narrow);
}

std::string NarrowFromWide(const QString& wide)
{
    return wide.toLocal8Bit().toStdString();
}

std::string NarrowFromUtf8(const char* utf8)
{
    return NarrowFromWide(QString::fromUtf8(utf8));
}

std::string Utf8FromNarrow(const std::string& narrow)
{
    return WideFromNarrow(narrow).toUtf8().toStdString();
}

} // namespace platform
