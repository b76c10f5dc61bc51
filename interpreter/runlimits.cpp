#include "runlimits.h"

#include "core/textsearch.h"

#include <algorithm>

namespace runlimits {

namespace {

// How much work passes between two questions whether the run may go on: a few milliseconds.
constexpr qint64 kCheckEvery = 4'000'000;

thread_local Work* active = nullptr;

} // namespace

Work::Work(qint64 limit, std::function<bool()> keepGoing)
    : m_limit(limit), m_nextCheck(std::min(limit, kCheckEvery)), m_keepGoing(std::move(keepGoing)) {
}

void Work::check() {
    if (m_done > m_limit)
        throw Exceeded{tooMuchWork(m_limit)};
    if (m_keepGoing && !m_keepGoing())
        throw Cancelled{};
    // The next look comes after kCheckEvery more, and once more just past the limit.
    m_nextCheck = m_done < m_limit ? std::min(m_limit, m_done + kCheckEvery) : m_limit + 1;
}

ActiveWork::ActiveWork(Work& work) : m_previous(active) {
    active = &work;
}

ActiveWork::~ActiveWork() {
    active = m_previous;
}

void charge(qint64 units) {
    if (active)
        active->charge(units);
}

QString tooMuchWork(qint64 limit) {
    return QStringLiteral("more than %1 units of work").arg(limit);
}

qint64 replacedSizeBound(const QString& text, const QString& what, const QString& with) {
    const qint64 growth = qint64(with.size()) - qint64(what.size());
    if (what.isEmpty() || growth <= 0)
        return text.size();
    // At most one occurrence per what.size() characters.
    const qint64 most = text.size() / what.size();
    if (qint64(text.size()) + most * growth <= kMaxValueChars)
        return text.size() + most * growth;
    // Overlapping occurrences are counted too, so this is still a bound.
    charge(text.size() * kSearchWork);
    return text.size() + qint64(textsearch::count(text, what, Qt::CaseInsensitive)) * growth;
}

void checkReplace(const QString& text, const QString& what, const QString& with) {
    const qint64 after = replacedSizeBound(text, what, with);
    if (after > kMaxValueChars)
        throw Exceeded{valueTooLarge()};
    // The replacement searches the whole text and writes the result.
    if (!what.isEmpty())
        charge(kReplaceWork + text.size() * kSearchWork + what.size() + after);
}

QString valueTooLarge() {
    return QStringLiteral("a value of more than %1 characters").arg(kMaxValueChars);
}

} // namespace runlimits
