#include "platform/fs/HostPath.h"

namespace fs {

QString HostPath(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

}  // namespace fs
