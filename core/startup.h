#pragma once

// The window-free part of start-up, shared by the main window and the batch mode. run() takes
// these steps in this order:
//   1. version "1.4", Word/OpenDocument input allowed, the database key from its setting;
//   2. the country lists from countryiso.db in the resources folder (missing or unreadable file:
//      both lists stay empty, no message);
//   3. the data folder, mode 0700 also when it existed wider (no program is copied into it:
//      conversions run the system's pdftotext); work folders of killed processes are removed;
//   4. main.sqlite: created 0600 with the key and its tables when missing, race-free against
//      other processes starting at the same moment (a failure stops start-up with
//      "Fout met aanmaken database. Fout : " and the reason in the interface language, which is
//      Dutch then: no language has been read); then opened, the missing tables
//      created in one transaction and the settings loaded (an open failure skips this, with
//      Result::databaseProblem naming the cause); then the masks and their command lines read
//      whole once on the same connection (Result::masksProblem names why they cannot be, and
//      Result::unusableMasks which masks, when the others can be used);
//   6. the three file types of the open and save dialogs;
//   7. the language: "TAAL" ("" becomes "NL" and is stored back), then Functies::Taalkeuze. When
//      the database did not open, the stored choice cannot be read: the system's language
//      (systemLanguage) speaks instead, and nothing is stored.
//
// The caller does the rest, in this order, after run() returns with ok:
//   - the main window: its title ("Brunvelt " + sProgvers), auto-quit on, TimerTR off (step 1);
//     the check mark of "PDF toevoegen aan email" when bPDFaan (step 5); the language button's
//     icon from Result::flag (step 7). Register the Taalkeuze applier before calling run().
//   - step 8: a command-line batch request (the batch mode), which quits afterwards;
//   - step 9: bUpdate and bUpdateklaar false, the update thread and its timer;
//   - step 10: the fixed mask ("FIXMASK") and the check mark of "Start met vaste masker".
// When ok is false the GUI shows message and opens the window without the later steps; the
// batch mode prints cause and ends.

#include <QString>
#include <QStringList>

namespace startup {

struct Result {
    bool ok = true;            // false: start-up ends here, message says why
    QString message;           // "" unless ok is false
    QString cause;             // the same for the command line: one English line
    bool databaseOpen = false; // main.sqlite was opened with the key (settings loaded)
    // When ok but databaseOpen is false: why, in one line naming the cause (a key file missing
    // or unreadable while the database exists, a wrong key, a damaged database). The window
    // goes on without settings; the batch mode cannot, and ends with this line.
    QString databaseProblem;
    // When the settings were loaded but the masks cannot be read whole (a damaged page of them or
    // of their command lines, a table altered by another program): why, in one line naming the
    // database. The masks would otherwise look as if there were none, or fail one by one. The
    // window says so and goes on; "" otherwise.
    QString masksProblem;
    // With masksProblem: the IDs of the masks that cannot be used when the others can (a row of
    // theirs or a command line of theirs cannot be read, the tables themselves can); empty when
    // no mask can be.
    QStringList unusableMasks;
    QString flag; // the language button's icon: see flagFor
    // The data or config folder is named in the environment in bytes that are not UTF-8: ok is
    // false before anything was made or read, message is in the system's language (sTaal is set
    // to it), and the window program ends instead of opening.
    bool folderNameUnreadable = false;
    // A key was announced on a descriptor (dbkey::takeFromDescriptor) and none came: ok is false
    // before anything was made or read, message is in the system's language (sTaal is set to
    // it), and the window program ends instead of opening. Neither a key file nor a database is
    // made for a user whose own key went astray.
    bool keyNotHandedOn = false;
};

// Steps 1 to 7 (without 5) as above, after a check that the data and config folders' names
// can be read (see Result::folderNameUnreadable) and that a key announced on a descriptor came
// (see Result::keyNotHandedOn).
Result run();

// The single steps, for callers and tests that need one of them.
void setGeneralSettings(); // step 1
void loadCountries();      // step 2
void prepareDataFolder();  // step 3
// Step 4, first half: sets DBfolderALG and creates the file when missing. "" when start-up goes
// on, otherwise the message to show; cause (when given) then receives the same in English.
QString prepareDatabase(QString* cause = nullptr);
// Step 4, second half: completes the schema and loads the settings; false when the database
// could not be opened or read, problem (when given) then says why. When the settings were loaded
// and masksProblem is given, the masks and their command lines are read whole once as well:
// masksProblem then receives why they cannot be, "" when they can, and unusableMasks (when given)
// which masks it is when the others can be used (tablecheck::checkMasks).
bool openSchemaAndLoadSettings(QString* problem = nullptr, QString* masksProblem = nullptr,
                               QStringList* unusableMasks = nullptr);
void setFileTypes();  // step 6
void applyLanguage(); // step 7 (without the icon)

// The interface language the user's system asks for: the first non-empty of LC_ALL, LC_MESSAGES
// and LANG; "EN" for English (en...), "DK" for Danish (da...), "NL" for anything else.
QString systemLanguage();

// The picture of the language button for a language code: "Netherlands_flat" for "NL" and for
// every code that is not "EN" or "DK", "UnitedKingdom_flat" for "EN", "Denmark_flat" for "DK"
// (letter case ignored).
QString flagFor(const QString& taal);

} // namespace startup
