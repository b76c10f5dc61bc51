#include "app/windowthreads.h"

#include "core/Declaraties.h"
#include "core/reasontexts.h"
#include "core/startup.h"
#include "core/taalkeuze.h"

#include <QDBusConnection>
#include <QThreadPool>
#include <cstdio>
#include <mutex>

namespace windowthreads {

namespace {

// Qt's only word of a thread the system would not make (QThread::start): a critical message with
// the system's reason in brackets after it.
constexpr QLatin1StringView kRefusal("QThread::start: Thread creation error (");

std::mutex g_mutex;
QString g_refused;
QtMessageHandler g_before = nullptr;

void hear(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(kRefusal)) {
        QString why = message.mid(kRefusal.size());
        why.chop(why.endsWith(u')') ? 1 : 0);
        const std::lock_guard lock(g_mutex);
        if (g_refused.isEmpty())
            g_refused = why.isEmpty() ? QStringLiteral("refused") : why;
    }
    // Said as before, where it was said before.
    if (g_before) {
        g_before(type, context, message);
        return;
    }
    std::fputs(qPrintable(qFormatLogMessage(type, context, message) + u'\n'), stderr);
}

} // namespace

QString prepare() {
    g_before = qInstallMessageHandler(hear);
    QThreadPool* pool = QThreadPool::globalInstance();
    // Kept for good: a thread the pool let go would be made anew when drawing needs it again, and
    // then it could be refused.
    pool->setExpiryTimeout(-1);
    // Drawing that Qt shares out over the pool waits for all its parts: one thread does them one
    // after another, as the drawing thread would itself, so the pool needs no second one.
    pool->setMaxThreadCount(1);
    pool->start([] {});
    if (QString why = refused(); !why.isEmpty())
        return why;
    // Naming a connection makes D-Bus's thread, and opens nothing.
    const QDBusConnection unopened(QStringLiteral("brunvelt-window"));
    return refused();
}

QString refused() {
    const std::lock_guard lock(g_mutex);
    return g_refused;
}

QString refusalMessage(const QString& why) {
    Declaraties::sTaal = startup::systemLanguage();
    return teksten::inLanguage(
               u"het venster kan niet worden geopend: het systeem maakte geen thread die het "
               u"nodig heeft (%1). Sluit andere programma's of vraag om ruimere limieten, en "
               u"probeer het opnieuw.",
               u"the window cannot open: the system made no thread that it needs (%1). Close "
               u"other programs or ask for wider limits, and try again.",
               u"vinduet kan ikke åbnes: systemet oprettede ingen tråd, som det har brug for (%1). "
               u"Luk andre programmer eller bed om større grænser, og prøv igen.")
        .arg(reasontexts::inLanguage(why));
}

} // namespace windowthreads
