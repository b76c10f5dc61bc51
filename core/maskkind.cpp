/*
 * Maps INKVERK to sales or purchase and back: only V, in either case, means sales.
 */
#include "core/maskkind.h"

#include "core/textcase.h"

namespace maskkind {

bool isSales(const QString& inkverk) {
    return textcase::equals(inkverk, QStringLiteral("V"));
}

QString code(bool sales) {
    return sales ? QStringLiteral("V") : QStringLiteral("I");
}

} // namespace maskkind
