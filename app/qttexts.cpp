#include "app/qttexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace qttexts {

namespace {

// Owned by the application, so it goes with it.
QPointer<QTranslator> g_installed;

void removeInstalled() {
    if (g_installed) {
        QCoreApplication::removeTranslator(g_installed);
        delete g_installed;
    }
}

} // namespace

bool follow(const QString& language) {
    QString catalog;
    if (language.compare(u"NL", Qt::CaseInsensitive) == 0)
        catalog = QStringLiteral("qtbase_nl");
    else if (language.compare(u"DK", Qt::CaseInsensitive) == 0)
        catalog = QStringLiteral("qtbase_da");
    else if (language.compare(u"EN", Qt::CaseInsensitive) == 0) {
        removeInstalled();
        return true;
    } else {
        return true;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    const bool loaded =
        translator->load(catalog, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The texts of the language before must go in any case: English is better than the wrong
    // language.
    removeInstalled();
    if (!loaded) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    g_installed = translator;
    return true;
}

} // namespace qttexts
