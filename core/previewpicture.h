#pragma once

// The editor's preview pictures: the sample on its character grid (PICbasis) and the same with
// the marks of the last preview run (PICmain). Program-wide like the other declarations, but
// apart from them: they need Qt's picture classes, which a batch run never loads.

#include <QImage>

namespace Declaraties {

inline QImage PICbasis;
inline QImage PICmain;

} // namespace Declaraties
