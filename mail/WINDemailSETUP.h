#pragma once

// The e-mail settings window: SMTP server, port, account, security choice, the sender addresses
// of sales and purchase masks and the delay between two mails of a folder run. It shows the
// program-wide values and saves the eight settings into the variables and the settings database
// at once. Enter and Escape press neither button; the close box closes without saving.

#include "mailsettings.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class WINDemailSETUP : public QDialog {
    Q_OBJECT

public:
    // Tells the user that a save failed (the window stays open with the typed values). Tests
    // record the text; by default a message box.
    using ErrorReporter = std::function<void(QWidget* parent, const QString& message)>;

    explicit WINDemailSETUP(QWidget* parent = nullptr);

    void setErrorReporter(ErrorReporter reporter) { m_report = std::move(reporter); }

    // What the fields hold now, as the save would store it.
    mailsettings::Values typedValues() const;

    void RBssl_Action();
    void RBtls_Action();
    void PBok_Action();
    void PBannuleren_Action();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Event_Open();
    void applyTexts();
    QLabel* addLabel(const char* name, const QRect& geometry, const char* designText);
    QLineEdit* addField(const char* name, const QRect& geometry);

    QLabel* m_lbSoortbev;
    QLabel* m_lbSmtp;
    QLabel* m_lbPoort;
    QLabel* m_lbGebruiker;
    QLabel* m_lbWw;
    QLabel* m_lbVerkoop;
    QLabel* m_lbInkoop;
    QLabel* m_lbVertraging;
    QLineEdit* m_smtp;
    QLineEdit* m_poort;
    QLineEdit* m_gebruiker;
    QLineEdit* m_ww;
    QLineEdit* m_verkoop;
    QLineEdit* m_inkoop;
    QLineEdit* m_sleep;
    QRadioButton* m_ssl;
    QRadioButton* m_tls;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    ErrorReporter m_report;
};
