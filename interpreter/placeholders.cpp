#include "placeholders.h"

#include "core/textcase.h"
#include "runlimits.h"

namespace placeholders {

QString fill(QString text, const QStringList& storeNames, const ValueAt& valueAt) {
    // A text without "[" holds no placeholder, and no replacement can bring one in.
    bool open = text.contains(u'[');
    for (qsizetype i = 0; open && i < storeNames.size(); ++i) {
        const QString& name = storeNames[i];
        runlimits::charge(runlimits::kNameWork);
        // A placeholder longer than the text is not in it.
        if (name.size() + 2 > text.size())
            continue;
        const QString placeholder = u'[' + name + u']';
        const QString value = valueAt(i);
        runlimits::checkReplace(text, placeholder, value);
        text = textcase::replaceAll(text, placeholder, value);
        open = text.contains(u'[');
    }
    return text;
}

} // namespace placeholders
