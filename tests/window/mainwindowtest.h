#pragma once

// What the tests of the main window share: a database with one mask (ACME01), the settings each
// test starts from (Dutch, no fixed mask, no PDF in the mail), and a window opened on a fresh
// start-up whose dialogs FakeDialogs answers.

#include "app/Hoofdscherm.h"
#include "app/dbfixture.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/settingsstore.h"
#include "core/startup.h"
#include "core/updatethread.h"
#include "fakedialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QObject>
#include <QTest>
#include <memory>

// The tests' classes derive from this one: its slots set the database and the settings up.
class MainWindowTest : public QObject {
    Q_OBJECT

protected:
    FakeDialogs* m_dialogs = nullptr;

    // An update check that finds the program up to date at once.
    static UpdateThread::Check upToDate() {
        return [](std::stop_token) { return true; };
    }

    std::unique_ptr<Hoofdscherm> open(UpdateThread::Check check = upToDate()) {
        auto fake = std::make_unique<FakeDialogs>();
        m_dialogs = fake.get();
        auto w = std::make_unique<Hoofdscherm>(std::move(fake), std::move(check));
        w->Event_Open(startup::run());
        return w;
    }

    static void setLanguage(const QString& code) { Functies::SetALGEMEEN("TAAL", code); }

    static QList<QWidget*> openWindows(const QString& objectName) {
        QList<QWidget*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == objectName && w->isVisible())
                found << w;
        return found;
    }

    static void closeWindows(const QString& objectName) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == objectName)
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().ok);
        dbfixture::clearMasks();
        dbfixture::addMask("ACME01", "Acme BV", "V", "boekhouding@acme.example");
        dbfixture::addCommand("ACME01", 1, "GET|INVNR|LEFT|5");
    }

    void init() {
        setLanguage("NL");
        Functies::SetALGEMEEN("FIXMASK", "");
        Functies::SetALGEMEEN("PDFaan", "false");
        Declaraties::MAILverkoop = "verkoop@ons.example";
    }

    void cleanup() {
        closeWindows("info");
        closeWindows("Updatebeschikbaar");
        QDesktopServices::unsetUrlHandler("https");
    }
};
