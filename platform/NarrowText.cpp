#include "NarrowText.h"

namespace platform {

QString WideFromNarrow(const std::string& narrow)
{
    return QString::fromLocal8Bit(narrow.data(), static_cast<qsizetype>(narrow.size()));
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
