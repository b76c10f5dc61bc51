// Every label, button, check box and radio button of every window shows its whole caption, in
// Dutch, English and Danish, with the fonts the tests run with: a text that does not fit its
// room (as the style draws the control) fails here, naming the window, the control and the text.
// The builder is walked through every command and sub-command, since each relabels its fields.
//
// With BRUNVELT_SCREENSHOT_DIR set, a picture of every window walked is saved there (run the
// test under xvfb-run with QT_QPA_PLATFORM=xcb to see the windows as a desktop draws them).

#include "app/Hoofdscherm.h"
#include "app/dbfixture.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/settingsstore.h"
#include "core/taalkeuze.h"
#include "dialogs/Updatebeschikbaar.h"
#include "dialogs/WindowSelectmasker.h"
#include "dialogs/WindowShowLOG.h"
#include "dialogs/captionfit.h"
#include "dialogs/info.h"
#include "editor/CommandTable.h"
#include "editor/WindowEDIT.h"
#include "editor/WindowEditor.h"
#include "fakedialogs.h"
#include "mail/WINDemailSETUP.h"
#include "pdfsplit/WindowPDFsplit.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace {

QString describe(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    return {};
}

bool isCaption(const QWidget* w) {
    return (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)) &&
           !describe(w).isEmpty();
}

// Controls a caption must not run into.
bool isControl(const QWidget* w) {
    return isCaption(w) || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// Where the control draws, in its parent's coordinates: a left-aligned caption of a label, a
// check box or a radio button ends with its text (and the gap after it), whatever the width of
// the control; everything else covers the whole control.
QRect extent(const QWidget* w) {
    QRect r = w->geometry();
    const auto* label = qobject_cast<const QLabel*>(w);
    const bool leftText = (label && !label->wordWrap() &&
                           (label->alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignLeft) ||
                          qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
    if (leftText && isCaption(w))
        r.setWidth(r.width() - captionfit::textRoom(w) + captionfit::textWidth(w) +
                   captionfit::kGap);
    return r;
}

class Walk {
public:
    explicit Walk(QString language) : m_language(std::move(language)) {}

    // Looks at every caption window shows now; state names what the window shows, for the
    // report and the picture.
    void look(QWidget* window, const QString& state = QString()) {
        const QString where = window->objectName() + (state.isEmpty() ? "" : " " + state);
        ++m_looked;
        const QList<QWidget*> all = window->findChildren<QWidget*>();
        for (QWidget* w : all) {
            if (!w->isVisibleTo(window) || !isCaption(w))
                continue;
            // Parts of Qt's own compound controls (a combo box's or a scroll area's inner
            // widgets) are not captions of the window.
            if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
                continue;
            ++m_captions;
            if (!captionfit::fits(w))
                report(QString("%1 %2 %3: \"%4\" needs %5 px, has %6")
                           .arg(m_language, window->objectName(), w->objectName(), describe(w))
                           .arg(captionfit::textWidth(w))
                           .arg(captionfit::textRoom(w)),
                       state);
            for (QWidget* other : all) {
                if (other == w || other->parentWidget() != w->parentWidget() ||
                    !other->isVisibleTo(window) || !isControl(other) ||
                    other->objectName().isEmpty())
                    continue;
                if (extent(w).intersects(extent(other)))
                    report(QString("%1 %2 %3: \"%4\" runs into %5")
                               .arg(m_language, window->objectName(), w->objectName(), describe(w),
                                    other->objectName()),
                           state);
            }
        }
        save(window, where);
    }

    // Each fault once, with the first state it showed in.
    QStringList faults() const {
        QStringList out;
        for (auto it = m_faults.cbegin(); it != m_faults.cend(); ++it)
            out << it.key() + (it.value().isEmpty() ? "" : " (" + it.value() + ")");
        return out;
    }
    int captions() const { return m_captions; }
    int looked() const { return m_looked; }

private:
    void report(const QString& fault, const QString& state) {
        if (!m_faults.contains(fault))
            m_faults.insert(fault, state);
    }

    void save(QWidget* window, const QString& where) {
        const QString dir = qEnvironmentVariable("BRUNVELT_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QString name = m_language + "-" + where;
        name.replace(QRegularExpression("[^A-Za-z0-9_-]+"), "_");
        window->grab().save(QDir(dir).filePath(name + ".png"));
    }

    QString m_language;
    QMap<QString, QString> m_faults;
    int m_captions = 0;
    int m_looked = 0;
};

void setLanguage(const QString& code) {
    // Stored too: the main window's start-up applies the stored language.
    Functies::SetALGEMEEN("TAAL", code);
    Declaraties::sTaal = code;
    Functies::Taalkeuze();
}

template <typename W> void showAndLook(W& window, Walk& walk, const QString& state = QString()) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    walk.look(&window, state);
}

void walkEditor(Walk& walk) {
    WindowEDIT* editor = WindowEDIT::instance();
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QComboBox* code = editor->PMcode();
    for (int c = 0; c < code->count(); ++c) {
        code->setCurrentIndex(c);
        // The row chosen already (SET at first) reports no change of its own.
        editor->PMcode_Change();
        walk.look(editor, code->itemText(c));
        QComboBox* sub = editor->PMsubcode();
        for (int s = 0; sub->isVisible() && s < sub->count(); ++s) {
            sub->setCurrentIndex(s);
            editor->PMsubcode_Change();
            walk.look(editor, code->itemText(c) + " " + sub->itemText(s));
        }
    }
    // Change mode relabels the add button.
    Declaraties::sGetCom = {"SET|INVNR|1"};
    editor->UpdateDemo();
    editor->LBcommandos()->setCurrentCell(0, 1);
    editor->LBcommandos_DoubleClick();
    walk.look(editor, "change mode");
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestCaptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(dbfixture::createDatabase());
        Declaraties::sProgvers = "1.4";
    }

    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "info" || w->objectName() == "Updatebeschikbaar")
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setLanguage("NL");
    }

    // The room is what the style leaves the text: a check box's indicator and a button's bevel
    // take their part of the control's width.
    void roomLeavesTheStyleItsPart() {
        QWidget form;
        form.resize(400, 100);
        const QString text = "Kontrolkode";
        QLabel label(text, &form);
        QCheckBox box(text, &form);
        QPushButton button(text, &form);
        for (QWidget* w : {static_cast<QWidget*>(&label), static_cast<QWidget*>(&box),
                           static_cast<QWidget*>(&button)}) {
            // The text's width as drawn covers at least its advance.
            QVERIFY(captionfit::textWidth(w) >= w->fontMetrics().horizontalAdvance(text));
            w->resize(captionfit::textWidth(w), 20);
        }
        QVERIFY(captionfit::fits(&label));
        QVERIFY(!captionfit::fits(&box));
        QVERIFY(!captionfit::fits(&button));
        const int indicator =
            box.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &box) +
            box.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &box);
        QCOMPARE(captionfit::textRoom(&box), box.width() - indicator);
        QVERIFY(captionfit::textRoom(&button) < button.width() - 4);
    }

    // A caption keeps its design when it fits, takes free room when it does not, and a point
    // smaller font when the room is not enough; a longer one is reported.
    void fitTakesTheLeastChange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wider");
        QTest::addColumn<bool>("smaller");
        QTest::addColumn<bool>("fits");
        QTest::newRow("fits as designed") << "Code" << false << false << true;
        QTest::newRow("takes free room") << "Control code" << true << false << true;
        QTest::newRow("a point smaller") << "Email administration" << true << true << true;
        QTest::newRow("too long") << "Email administration of the sales department" << true << true
                                  << false;
    }
    void fitTakesTheLeastChange() {
        QFETCH(QString, text);
        QFETCH(bool, wider);
        QFETCH(bool, smaller);
        QFETCH(bool, fits);
        QWidget form;
        form.resize(400, 100);
        QLabel label(&form);
        label.setGeometry(10, 10, 60, 20);
        QLineEdit field(&form);
        const QFontMetrics fm(label.font());
        // Room for "Control code" but a little less than "Email administration" needs.
        const int free = fm.horizontalAdvance("Email administration") - 4;
        QVERIFY(free > fm.horizontalAdvance("Control code"));
        field.setGeometry(10 + free + captionfit::kGap, 10, 100, 22);
        QCOMPARE(captionfit::freeWidth(&label), free);
        const QFont design = label.font();
        // Twice, as after a language switch and back.
        for (int round = 0; round < 2; ++round) {
            label.setText("Code");
            QVERIFY(captionfit::fit(&label, captionfit::freeWidth(&label)));
            QCOMPARE(label.width(), 60);
            label.setText(text);
            QCOMPARE(captionfit::fit(&label, captionfit::freeWidth(&label)), fits);
            QCOMPARE(label.width() > 60, wider);
            QVERIFY(label.width() <= qMax(60, free));
            QCOMPARE(label.font().pointSizeF(),
                     smaller ? design.pointSizeF() - 1 : design.pointSizeF());
        }
    }

    // Open windows take the texts of a new language: each caption fits again, a control widened
    // for a longer text goes back to its design width for a shorter one.
    void captionsFitAfterLanguageSwitch() {
        setLanguage("NL");
        Hoofdscherm main(std::make_unique<FakeDialogs>(), [](std::stop_token) { return true; });
        main.Event_Open(startup::run());
        main.show();
        WINDemailSETUP mail;
        mail.show();
        WindowEDIT* editor = WindowEDIT::instance();
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        editor->PMcode()->setCurrentIndex(editor->PMcode()->findText("IF"));
        editor->PMsubcode()->setCurrentIndex(editor->PMsubcode()->findText("NOTEQUAL"));
        const int dutchWidth = main.LBemailad()->width();
        for (const char* expected : {"EN", "DK", "NL", "EN"}) {
            main.BBtaal_Action();
            QCOMPARE(Declaraties::sTaal, QString(expected));
            Walk walk(expected);
            walk.look(&main);
            walk.look(&mail);
            walk.look(editor, "IF NOTEQUAL");
            QVERIFY2(walk.faults().isEmpty(), qPrintable(walk.faults().join("\n")));
        }
        // "E-mail administratie" needed more than the design width, "Email bookkeeping" does not.
        QVERIFY(dutchWidth > 119);
        QCOMPARE(main.LBemailad()->width(), 119);
        editor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void everyCaptionFits_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("NL") << "NL";
        QTest::newRow("EN") << "EN";
        QTest::newRow("DK") << "DK";
    }
    void everyCaptionFits() {
        QFETCH(QString, language);
        setLanguage(language);
        Walk walk(language);
        {
            Hoofdscherm main(std::make_unique<FakeDialogs>(), [](std::stop_token) { return true; });
            main.Event_Open(startup::run());
            showAndLook(main, walk);
            main.close();
        }
        {
            WINDemailSETUP w;
            showAndLook(w, walk);
        }
        {
            WindowShowLOG w;
            showAndLook(w, walk);
        }
        {
            WindowSelectmasker w;
            showAndLook(w, walk);
        }
        {
            WindowEditor w;
            showAndLook(w, walk);
        }
        {
            WindowPDFsplit w;
            w.setPageCount(99999);
            showAndLook(w, walk, "99999 pages");
        }
        Updatebeschikbaar::showNotes("Versie 1.5");
        walk.look(Updatebeschikbaar::instance());
        walk.look(info::showAbout(nullptr, QRect(0, 0, 724, 406)));
        walkEditor(walk);

        // Every window and builder state was seen, not a few by mistake.
        QVERIFY(walk.looked() >= 55);
        QVERIFY(walk.captions() >= 800);
        const QStringList faults = walk.faults();
        for (const QString& fault : faults)
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + " captions cut"));
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestCaptions)
#include "test_captions.moc"
