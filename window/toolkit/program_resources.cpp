/*
 * Reads a built-in resource whole through Qt's resource paths; an empty name, one with a slash or
 * one that won't open gives an empty array.
 */
#include "window/toolkit/program_resources.h"

#include <QFile>

namespace lodestar {

QString ProgramResourcePath(const QString& name) { return QStringLiteral(":/lodestar/rc/") + name; }

QByteArray ProgramResource(const QString& name) {
    if (name.isEmpty() || name.contains(u'/')) return {};
    QFile file(ProgramResourcePath(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace lodestar
