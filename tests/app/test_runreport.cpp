// The message at the end of a run: the error count alone in the fixed message "Er zijn N fouten
// geconstateerd. Raadpleeg logboek voor details!", and the log rows that could not be written in
// the same message, in the interface language.

#include "app/runreport.h"
#include "core/Declaraties.h"
#include "languagecheck.h"
#include "testsupport.h"

// Qt Test checks of runreport::endMessage: for each interface language and each mix of error count
// and lost log rows, the exact text and that it holds no word from another language.
class TestRunReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls cleanup after every test function; both tests set Declaraties::sTaal, so
    // putting it back to "NL" keeps one test's language from carrying into the next.
    void cleanup() { Declaraties::sTaal = QStringLiteral("NL"); }

    // Each row gives the interface language, the error count, the number of log rows lost, and the
    // exact message expected for them.
    void endMessage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("errors");
        QTest::addColumn<qint64>("lost");
        QTest::addColumn<QString>("message");
        const QString reason = "database is locked";
        // Every language gets the same two rows; addRow's %s puts the language into the row name,
        // so names such as "NL errors only" stay distinct.
        for (const char* language : {"NL", "EN", "DK"}) {
            // With no errors and no lost rows the expected message is an empty QString, so nothing
            // is shown.
            QTest::addRow("%s nothing to tell", language)
                << language << qint64(0) << qint64(0) << QString();
            // Errors alone: the fixed message, in Dutch in every language.
            QTest::addRow("%s errors only", language)
                << language << qint64(1) << qint64(0)
                << "Er zijn 1 fouten geconstateerd. Raadpleeg logboek voor details!";
        }
        // A count of 1 takes the singular sentence ("1 regel", "1 row", "1 række"); the reason at
        // its end is in the interface language too.
        QTest::newRow("NL one row lost")
            << "NL" << qint64(0) << qint64(1)
            << "1 regel van deze run kon niet in het logboek worden geschreven: de database is "
               "bezet.";
        QTest::newRow("EN one row lost")
            << "EN" << qint64(0) << qint64(1)
            << "1 row of this run could not be written to the log: database is locked.";
        QTest::newRow("DK one row lost")
            << "DK" << qint64(0) << qint64(1)
            << "1 række fra denne kørsel kunne ikke skrives i logbogen: databasen er låst.";
        // Once rows are lost, the error count is written in the interface language as well: "Er is
        // 1 fout" replaces the fixed "Er zijn 1 fouten". A second line then says that the log
        // holds only the rows that were written.
        QTest::newRow("NL one error, two rows lost")
            << "NL" << qint64(1) << qint64(2)
            << "Er is 1 fout geconstateerd. 2 regels van deze run konden niet in het logboek "
               "worden geschreven: de database is bezet.\nHet logboek toont alleen de regels die "
               "wel geschreven zijn.";
        QTest::newRow("EN one error, two rows lost")
            << "EN" << qint64(1) << qint64(2)
            << "1 error was found. 2 rows of this run could not be written to the log: database "
               "is locked.\nThe log shows only the rows that were written.";
        QTest::newRow("DK one error, two rows lost")
            << "DK" << qint64(1) << qint64(2)
            << "Der blev fundet 1 fejl. 2 rækker fra denne kørsel kunne ikke skrives i logbogen: "
               "databasen er låst.\nLogbogen viser kun de rækker, der blev skrevet.";
        // 12 errors and 13 lost rows take the plural form in both sentences.
        QTest::newRow("NL many errors, many rows lost")
            << "NL" << qint64(12) << qint64(13)
            << "Er zijn 12 fouten geconstateerd. 13 regels van deze run konden niet in het "
               "logboek worden geschreven: de database is bezet.\nHet logboek toont alleen de "
               "regels die wel geschreven zijn.";
        QTest::newRow("EN many errors, many rows lost")
            << "EN" << qint64(12) << qint64(13)
            << "12 errors were found. 13 rows of this run could not be written to the log: "
               "database is locked.\nThe log shows only the rows that were written.";
        QTest::newRow("DK many errors, many rows lost")
            << "DK" << qint64(12) << qint64(13)
            << "Der blev fundet 12 fejl. 13 rækker fra denne kørsel kunne ikke skrives i "
               "logbogen: databasen er låst.\nLogbogen viser kun de rækker, der blev skrevet.";
    }
    void endMessage() {
        QFETCH(QString, language);
        QFETCH(qint64, errors);
        QFETCH(qint64, lost);
        QFETCH(QString, message);
        Declaraties::sTaal = language;
        const QString shown = runreport::endMessage(errors, lost, "database is locked");
        QCOMPARE(shown, message);
        // The run's own message is Dutch in every language.
        const QString spoken = lost > 0 ? language : QStringLiteral("NL");
        // foreignWords is called a second time only to list the offending words in the failure
        // text.
        QVERIFY2(languagecheck::foreignWords(shown, spoken).isEmpty(),
                 qPrintable(languagecheck::foreignWords(shown, spoken).join(", ")));
    }

    // A reason that itself holds "%1" is shown as it is.
    void reasonIsTakenAsItIs() {
        Declaraties::sTaal = "EN";
        // The count 3 takes the plural sentence and the count 1 the singular one, so both forms
        // are checked with placeholders in the reason.
        QCOMPARE(runreport::endMessage(0, 3, "odd %1 %2 reason"),
                 QString("3 rows of this run could not be written to the log: odd %1 %2 reason."));
        QCOMPARE(runreport::endMessage(0, 1, "odd %1 reason"),
                 QString("1 row of this run could not be written to the log: odd %1 reason."));
    }
};

// The .moc include after the macro supplies the code that moc makes for a Q_OBJECT class declared
// in this .cpp.
BRUNVELT_TEST_MAIN(TestRunReport)
#include "test_runreport.moc"
