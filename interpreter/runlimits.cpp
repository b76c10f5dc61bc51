#include "runlimits.h"

namespace runlimits {

qint64 replacedSizeBound(const QString& text, const QString& what, const QString& with) {
    const qint64 growth = qint64(with.size()) - qint64(what.size());
    if (what.isEmpty() || growth <= 0)
        return text.size();
    // At most one occurrence per what.size() characters.
    const qint64 most = text.size() / what.size();
    if (qint64(text.size()) + most * growth <= kMaxValueChars)
        return text.size() + most * growth;
    // Overlapping occurrences are counted too, so this is still a bound.
    return text.size() + qint64(text.count(what, Qt::CaseInsensitive)) * growth;
}

void checkReplace(const QString& text, const QString& what, const QString& with) {
    if (replacedSizeBound(text, what, with) > kMaxValueChars)
        throw Exceeded{valueTooLarge()};
}

QString valueTooLarge() {
    return QStringLiteral("a value of more than %1 characters").arg(kMaxValueChars);
}

} // namespace runlimits
