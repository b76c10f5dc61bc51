#include "core/pictures.h"

#include "core/paths.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace Functies {

QImage Picture(const QString& name) {
    static QMutex mutex;
    static QHash<QString, QImage> loaded;
    QMutexLocker lock(&mutex);
    const auto found = loaded.constFind(name);
    if (found != loaded.constEnd())
        return *found;
    // A name is a plain word; nothing outside the resources folder is ever read.
    QImage image;
    if (!name.isEmpty() && !name.contains('/') && !name.contains(".."))
        image.load(QDir(paths::resourcesFolder()).filePath(name + ".png"), "PNG");
    // A failed load is not kept: the file may be installed later in a test.
    if (!image.isNull())
        loaded.insert(name, image);
    return image;
}

QImage ProductLogo() {
    return Picture("ProductLogo");
}

QImage MakerLogo() {
    return Picture("MakerLogo");
}

} // namespace Functies
