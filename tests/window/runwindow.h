#pragma once

// The main window as the run tests open it: dialogs answered by FakeDialogs, no update check,
// the example mask selected, and mails that trust the tests' own certificate.

#include "app/Hoofdscherm.h"
#include "core/Declaraties.h"
#include "core/startup.h"
#include "fakedialogs.h"
#include "mail/Emails.h"

#include <chrono>
#include <memory>

inline std::unique_ptr<Hoofdscherm> openRunWindow(FakeDialogs** dialogs, const QString& cert,
                                                  std::chrono::milliseconds transferTimeout) {
    Declaraties::MAILinkoop = "inkoop@ons.example";
    Declaraties::MAILsleep = 0;
    auto fake = std::make_unique<FakeDialogs>();
    *dialogs = fake.get();
    auto window =
        std::make_unique<Hoofdscherm>(std::move(fake), [](std::stop_token) { return true; });
    window->Event_Open(startup::run());
    window->MaskSelected("HOUT01", false);
    window->setMailPreparationForTesting([cert, transferTimeout](Emails& m) {
        m.setCaBundleForTesting(cert);
        m.setTimeoutsForTesting(std::chrono::seconds(60), transferTimeout);
    });
    return window;
}
