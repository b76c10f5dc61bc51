/*
 * Builds the e-mail settings window at fixed positions, fills it from the program-wide settings
 * snapshot in Event_Open, and relabels it in the chosen language through applyTexts, both at
 * opening and whenever the language changes. Saving reads the fields through typedValues and
 * stores them with mailsettings::save. Only a successful store publishes the values to the program
 * and closes the window; any failure goes to m_report and the window stays open with what was
 * typed. Each radio button's click handler unchecks the other, and Return, Enter and Escape are
 * swallowed so that no key presses a button.
 */
#include "WINDemailSETUP.h"

#include "core/Declaraties.h"
#include "core/dbproblem.h"
#include "core/reasontexts.h"
#include "core/taalkeuze.h"
#include "dialogs/captionfit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Comes to 158: a label drawn at x 20 and 124 wide is widened by 34 to 158, so it ends at 178,
// four pixels before the fields that start at 182.
constexpr int kLabelRoom = 182 - 20 - 4; // from the labels' left edge to just before the fields

// Plain text, so a failure detail holding markup-like characters is shown as written.
void showSaveError(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Brunvelt e-mail instellingen"), message,
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

// The reporter defaults to a message box; setErrorReporter replaces it, and an empty reporter
// makes failures silent.
WINDemailSETUP::WINDemailSETUP(QWidget* parent) : QDialog(parent), m_report(&showSaveError) {
    setObjectName(QStringLiteral("WINDemailSETUP"));
    setWindowTitle(QStringLiteral("Brunvelt e-mail instellingen"));
    setFixedSize(466, 468);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    // Created in tab order.
    m_lbSmtp = addLabel("LBsmtpadres", QRect(20, 66, 124, 20), "SMTP adres");
    m_lbPoort = addLabel("LBpoortnr", QRect(20, 98, 124, 20), "Poortnummer");
    m_lbGebruiker = addLabel("LBgebruikersnaam", QRect(20, 130, 124, 20), "Gebruikersnaam");
    m_lbWw = addLabel("LBwachtwoord", QRect(20, 162, 116, 20), "Wachtwoord");
    m_lbSoortbev = addLabel("LBsoortbev", QRect(20, 34, 116, 20), "Soortbeveiliging");
    m_smtp = addField("TFsmtp", QRect(182, 65, 253, 22));
    m_poort = addField("TFpoort", QRect(182, 97, 253, 22));
    m_gebruiker = addField("TFgebruiker", QRect(182, 129, 253, 22));
    m_ww = addField("TFww", QRect(182, 161, 253, 22));
    m_ww->setEchoMode(QLineEdit::Password);

    m_ssl = new QRadioButton(QStringLiteral("SSLTLS"), this);
    m_ssl->setObjectName(QStringLiteral("RBssl"));
    m_ssl->setGeometry(327, 34, 100, 20);
    m_tls = new QRadioButton(QStringLiteral("STARTTLS"), this);
    m_tls->setObjectName(QStringLiteral("RBtls"));
    m_tls->setGeometry(182, 34, 100, 20);
    // Only a default until Event_Open sets the choice from the stored mode.
    m_tls->setChecked(true);

    m_ok = new QPushButton(QStringLiteral("Opslaan"), this);
    m_ok->setObjectName(QStringLiteral("PBok"));
    m_ok->setGeometry(52, 348, 118, 29);
    m_cancel = new QPushButton(QStringLiteral("Annuleren"), this);
    m_cancel->setObjectName(QStringLiteral("PBannuleren"));
    m_cancel->setGeometry(284, 348, 118, 29);
    // With no default button, Enter in a field cannot reach Opslaan through QDialog; keyPressEvent
    // drops the key as well.
    for (QPushButton* b : {m_ok, m_cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    m_lbVerkoop = addLabel("LBemailverkoop", QRect(20, 214, 116, 20), "E-mail adres verkoop");
    m_lbInkoop = addLabel("LBemailinkoop", QRect(20, 246, 116, 20), "E-mail adres inkoop");
    m_verkoop = addField("TFemailVK", QRect(182, 213, 253, 22));
    m_inkoop = addField("TFemailINK", QRect(182, 246, 253, 22));
    m_lbVertraging = addLabel("LBemailvertaging", QRect(20, 278, 116, 20), "Vertraging (ms)");
    m_sleep = addField("TFemailMS", QRect(182, 280, 253, 22));

    // The chain follows creation order, so the sales, purchase and delay fields, created after the
    // buttons, are also reached after them.
    setTabOrder(m_smtp, m_poort);
    setTabOrder(m_poort, m_gebruiker);
    setTabOrder(m_gebruiker, m_ww);
    setTabOrder(m_ww, m_ssl);
    setTabOrder(m_ssl, m_tls);
    setTabOrder(m_tls, m_ok);
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_verkoop);
    setTabOrder(m_verkoop, m_inkoop);
    setTabOrder(m_inkoop, m_sleep);

    connect(m_ssl, &QRadioButton::clicked, this, &WINDemailSETUP::RBssl_Action);
    connect(m_tls, &QRadioButton::clicked, this, &WINDemailSETUP::RBtls_Action);
    connect(m_ok, &QPushButton::clicked, this, &WINDemailSETUP::PBok_Action);
    connect(m_cancel, &QPushButton::clicked, this, &WINDemailSETUP::PBannuleren_Action);

    // Event_Open calls applyTexts, so the design captions given in addLabel are replaced at once;
    // the listener repeats this on each language change.
    Event_Open();
    Functies::addTaalkeuzeListener(this, [this] { applyTexts(); });
}

QLabel* WINDemailSETUP::addLabel(const char* name, const QRect& geometry, const char* designText) {
    auto* label = new QLabel(QString::fromUtf8(designText), this);
    label->setObjectName(QString::fromLatin1(name));
    // The widths the form was drawn with leave the longer captions too little room, so a label
    // reaches to just before its field instead of cutting its text off.
    label->setGeometry(geometry.adjusted(0, 0, kLabelRoom - geometry.width(), 0));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* WINDemailSETUP::addField(const char* name, const QRect& geometry) {
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(geometry);
    return field;
}

void WINDemailSETUP::applyTexts() {
    const QStringList& t = Declaraties::sTeksten;
    // QStringList::value gives an empty string for a missing index, so a short text list leaves a
    // caption empty instead of failing.
    m_lbSoortbev->setText(t.value(90));
    m_lbSmtp->setText(t.value(91));
    m_lbPoort->setText(t.value(92));
    m_lbGebruiker->setText(t.value(93));
    m_lbWw->setText(t.value(94));
    m_lbVerkoop->setText(t.value(95));
    m_lbInkoop->setText(t.value(96));
    m_lbVertraging->setText(t.value(97));
    m_ok->setText(t.value(52));
    m_cancel->setText(t.value(51));
    captionfit::fitAll(this);
}

void WINDemailSETUP::Event_Open() {
    applyTexts();
    const mailsettings::Values v = mailsettings::snapshot();
    m_poort->setText(QString::number(v.poort));
    m_gebruiker->setText(v.gebruiker);
    m_ww->setText(v.ww);
    m_smtp->setText(v.smtp);
    m_inkoop->setText(v.inkoop);
    m_verkoop->setText(v.verkoop);
    m_sleep->setText(QString::number(v.sleep));
    // Mode 0 is STARTTLS and any other value is SSL/TLS; typedValues maps back to 0 or 1, so a
    // stored mode of 2 is saved again as 1.
    m_tls->setChecked(v.mode == 0);
    m_ssl->setChecked(v.mode != 0);
}

void WINDemailSETUP::RBssl_Action() {
    m_tls->setChecked(false);
}

void WINDemailSETUP::RBtls_Action() {
    m_ssl->setChecked(false);
}

mailsettings::Values WINDemailSETUP::typedValues() const {
    mailsettings::Values v;
    v.smtp = m_smtp->text();
    v.gebruiker = m_gebruiker->text();
    v.ww = m_ww->text();
    v.inkoop = m_inkoop->text();
    v.verkoop = m_verkoop->text();
    v.poort = mailsettings::parseWhole(m_poort->text());
    v.sleep = mailsettings::parseWhole(m_sleep->text());
    // Reads only the STARTTLS button: with neither checked, the mode saved is 1.
    v.mode = m_tls->isChecked() ? 0 : 1;
    return v;
}

void WINDemailSETUP::PBok_Action() {
    const mailsettings::Values v = typedValues();
    // The values are read from the fields once, so the same set is stored and then published.
    const settingrows::Result r = mailsettings::save(v);
    switch (r.status) {
    case settingrows::Status::Stored:
        // Published only after the store succeeded, so the program's variables never run ahead of
        // the database.
        mailsettings::publish(v);
        accept();
        return;
    case settingrows::Status::DatabaseUnavailable: {
        // Nothing was stored: closing as if it had been would lose what was typed unseen.
        if (m_report)
            m_report(this, dbproblem::notDoneMessage(r.detail));
        return;
    }
    case settingrows::Status::Failed:
        // Rolled back: every stored row is as it was, and so are the variables. The window
        // stays open so that nothing typed is lost. A read-only file is named in the heading,
        // as Delete names it.
        if (m_report && r.hindrance != dbproblem::Hindrance::None)
            m_report(this, dbproblem::hinderedMessage(r.detail, r.hindrance));
        else if (m_report)
            m_report(this, teksten::inLanguage(u"De e-mail instellingen zijn niet opgeslagen. "
                                               u"Fout : %1",
                                               u"The e-mail settings have not been saved. "
                                               u"Error: %1",
                                               u"E-mail-indstillingerne er ikke gemt. Fejl: %1")
                               .arg(reasontexts::inLanguage(r.detail)));
        return;
    }
}

void WINDemailSETUP::PBannuleren_Action() {
    reject();
}

// Escape would otherwise make QDialog reject, and Enter could press a button; every other key is
// handled by QDialog as usual.
void WINDemailSETUP::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
