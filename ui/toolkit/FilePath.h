// File names from the toolkit's strings, in the encoding the system uses.
#pragma once

#include <QFile>
#include <QString>

#include <filesystem>

namespace tamarell {

inline std::filesystem::path ToPath(const QString& name)
{
#ifdef _WIN32
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
}

}  // namespace tamarell
