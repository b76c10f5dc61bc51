#pragma once

// The program's own pictures (flags, logos, arrows): PNG files in the resources folder, loaded by
// name the first time they are asked for and kept for the rest of the run. A picture that cannot
// be loaded comes back null, and the caller draws without it.

#include <QImage>
#include <QString>

namespace Functies {

// "<resources folder>/<name>.png", e.g. Picture("Netherlands_flat"). Thread-safe.
QImage Picture(const QString& name);

QImage ProductLogo(); // Picture("ProductLogo")
QImage MakerLogo();   // Picture("MakerLogo")

} // namespace Functies
