/*
 * Builds the message shown when a run ends, from its error count and the number of log rows that
 * could not be written. endMessage chooses the text and uses the two helpers for the parts that
 * follow the chosen language through teksten::inLanguage.
 */
#include "app/runreport.h"

#include "core/dbproblem.h"
#include "core/taalkeuze.h"

namespace runreport {

namespace {

QString errorsFound(qint64 errors) {
    // Only exactly one error takes the singular sentence; any other count fills %1.
    if (errors == 1)
        return teksten::inLanguage(u"Er is 1 fout geconstateerd.", u"1 error was found.",
                                   u"Der blev fundet 1 fejl.");
    return teksten::inLanguage(u"Er zijn %1 fouten geconstateerd.", u"%1 errors were found.",
                               u"Der blev fundet %1 fejl.")
        .arg(errors);
}

QString rowsLost(qint64 rows, const QString& reason) {
    // The reason is passed through dbproblem::shown before it goes into the sentence.
    const QString why = dbproblem::shown(reason);
    if (rows == 1)
        return teksten::inLanguage(
                   u"1 regel van deze run kon niet in het logboek worden geschreven: %1.",
                   u"1 row of this run could not be written to the log: %1.",
                   u"1 række fra denne kørsel kunne ikke skrives i logbogen: %1.")
            .arg(why);
    return teksten::inLanguage(
               u"%1 regels van deze run konden niet in het logboek worden geschreven: %2.",
               u"%1 rows of this run could not be written to the log: %2.",
               u"%1 rækker fra denne kørsel kunne ikke skrives i logbogen: %2.")
        .arg(QString::number(rows), why);
}

} // namespace

QString endMessage(qint64 errors, qint64 lostRows, const QString& lostReason) {
    // With no rows lost, the message is the empty string when there are no errors, and otherwise a
    // fixed Dutch sentence.
    if (lostRows <= 0) {
        if (errors <= 0)
            return QString();
        return QStringLiteral("Er zijn ") + QString::number(errors) +
               QStringLiteral(" fouten geconstateerd. Raadpleeg logboek voor details!");
    }
    const QString lost = rowsLost(lostRows, lostReason);
    if (errors <= 0)
        return lost;
    // For example, 2 errors and 1 lost row give the errors sentence, a space, the lost-row
    // sentence, then a new line with the note about the log.
    return errorsFound(errors) + QLatin1Char(' ') + lost + QLatin1Char('\n') +
           teksten::inLanguage(u"Het logboek toont alleen de regels die wel geschreven zijn.",
                               u"The log shows only the rows that were written.",
                               u"Logbogen viser kun de rækker, der blev skrevet.");
}

} // namespace runreport
