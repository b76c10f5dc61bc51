/*
 * Builds the message shown once a split has ended from its splitpages::Outcome. There are up to
 * three parts: a folder that refused every page, the pages that failed on their own, and a folder
 * that could not be synced. Each part is put in the interface language through
 * teksten::inLanguage, and the parts are joined with a blank line between them. pageLine renders
 * one failed page and is shared by the list of failures. An outcome with none of the three gives
 * "".
 */
#include "app/splitreport.h"

#include "core/reasontexts.h"
#include "core/taalkeuze.h"

#include <QFileInfo>
#include <QStringList>

namespace splitreport {

namespace {

QString savingFailed() {
    return teksten::inLanguage(u"Opslaan niet gelukt", u"Saving failed", u"Gemning mislykkedes");
}

// One failed page: its file's name and why.
QString pageLine(const splitpages::PageFailure& failure) {
    const pagefiles::PageResult& result = failure.result;
    // A write failure describes itself, given only the page file's name. Any other status is a
    // page that could not be cut. It is named by its page number, with its reason translated and
    // the damaged-PDF text handed along with it.
    if (result.status == pagefiles::PageResult::Status::WriteFailed)
        return result.written.describeInLanguage(QFileInfo(result.file).fileName());
    return teksten::inLanguage(u"%1: niet te splitsen: %2", u"%1: cannot be split: %2",
                               u"%1: kan ikke deles: %2")
        .arg(pagefiles::pageFileName(failure.page),
             reasontexts::inLanguage(
                 result.reason, reasontexts::inLanguage(QStringLiteral("the PDF is damaged"))));
}

QString pagesCount(qint64 count, qint64 of) {
    return teksten::inLanguage(u"%1 van de %2 pagina's", u"%1 of %2 pages", u"%1 af %2 sider")
        .arg(QString::number(count), QString::number(of));
}

QString folderRefused(const splitpages::Outcome& outcome, const QString& folder) {
    const splitpages::PageFailure& at = *outcome.folderRefused;
    QString text = savingFailed() + QStringLiteral(": ") +
                   teksten::inLanguage(u"de map %1 kan de pagina's niet opnemen: %2.",
                                       u"the folder %1 cannot take the pages: %2.",
                                       u"mappen %1 kan ikke modtage siderne: %2.")
                       .arg(folder, reasontexts::inLanguage(at.result.written.cause));
    if (outcome.asked > 1)
        text += QLatin1Char(' ') +
                teksten::inLanguage(u"Het splitsen is gestopt bij %1; opgeslagen: %2.",
                                    u"The split stopped at %1; saved: %2.",
                                    u"Opdelingen stoppede ved %1; gemt: %2.")
                    .arg(QFileInfo(at.result.file).fileName(),
                         pagesCount(outcome.written, outcome.asked));
    return text;
}

QString pagesFailed(const splitpages::Outcome& outcome) {
    const QList<splitpages::PageFailure>& failed = outcome.failed;
    // One page asked for and failed gets a single line. Otherwise a header counts the failures
    // against the pages asked, say 7 of 12. It then names the first kNamedPages (5) and ends with
    // "… and 2 more."
    if (outcome.asked <= 1 && failed.size() == 1)
        return savingFailed() + QStringLiteral(": ") + pageLine(failed.first());
    QStringList lines{savingFailed() + QStringLiteral(": ") +
                      pagesCount(failed.size(), outcome.asked) + QLatin1Char(':')};
    for (qsizetype i = 0; i < failed.size() && i < kNamedPages; ++i)
        lines << pageLine(failed[i]);
    if (failed.size() > kNamedPages)
        lines << teksten::inLanguage(u"… en nog %1.", u"… and %1 more.", u"… og %1 mere.")
                     .arg(failed.size() - kNamedPages);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString endMessage(const splitpages::Outcome& outcome, const QString& folder) {
    QStringList parts;
    // The refusal and the single failures can both be present, because pages that failed before
    // the refusing page stay in failed. The refusal comes first.
    if (outcome.folderRefused)
        parts << folderRefused(outcome, folder);
    if (!outcome.failed.isEmpty())
        parts << pagesFailed(outcome);
    if (!outcome.unsynced.isEmpty())
        parts << teksten::inLanguage(u"De map van de pagina's kon niet op schijf worden "
                                     u"vastgelegd: %1.",
                                     u"The folder of the pages could not be synced to disk: %1.",
                                     u"Mappen med siderne kunne ikke gemmes på disken: %1.")
                     .arg(outcome.unsynced.describeInLanguage());
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace splitreport
