#pragma once

// What the tests of the mask editor window share: the program's settings for samples, the editor
// opened from the menu with its dialogs answered (the file to open, every message recorded), and
// closed and deleted after each test; the example mask and masks that make large values.

#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/taalkeuze.h"
#include "core/workfolder.h"
#include "editor/WindowEDIT.h"
#include "editor/previewrun.h"
#include "tools/pdffixture.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace editorwindowtest {

// Answers the editor's dialogs: the file to open, and a record of every message.
struct FakeDialogs : EditorDialogs {
    QString answer;
    QString title;
    QString filter;
    QStringList messages;
    QString chooseOpenFile(QWidget*, const QString& t, const QString& f, const QString&) override {
        title = t;
        filter = f;
        return answer;
    }
    void message(QWidget*, const QString& text) override { messages << text; }
};

inline const QColor red(255, 0, 9);
inline const QColor green(5, 255, 13);

inline QStringList columnTexts(const QTableWidget* table, int column) {
    QStringList texts;
    for (int i = 0; i < table->rowCount(); ++i)
        texts << (table->item(i, column) ? table->item(i, column)->text() : QString());
    return texts;
}

// The work files of this process that still hold a copy of the invoice.
inline QStringList workCopies() {
    const QDir work(workfolder::path());
    QStringList left = work.entryList({"test.pdf", "test.txt", "input.txt"}, QDir::Files);
    for (const QString& made : QDir(work.filePath("singlepdf")).entryList(QDir::Files))
        left << "singlepdf/" + made;
    return left;
}

// The lines of the example mask.
inline QStringList exampleMask() {
    QFile file(QStringLiteral(BRUNVELT_SOURCE_DIR "/examples/HOUT01.mask"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).remove(u'\r').split(u'\n');
    return lines.mid(7, lines.value(6).toInt());
}

// Mask lines that make V a value of 1 Mi or 4 Mi characters (the most a value may hold), without
// digits.
inline QStringList largeValue(bool fourMebi) {
    QStringList lines = {"SET|V|abc defgh ijklm "}; // 16 characters
    for (int i = 0; i < 5; ++i)
        lines << "SET|V|[V][V][V][V][V][V][V][V]";
    lines << (fourMebi ? "SET|V|[V][V][V][V][V][V][V][V]" : "SET|V|[V][V]");
    return lines;
}

inline void closeAndDelete(WindowEDIT* editor) {
    if (!editor)
        return;
    QPointer<WindowEDIT> guard(editor);
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

} // namespace editorwindowtest

// The tests' classes derive from this one: its slots set the program up and close the editor.
class EditorWindowTest : public QObject {
    Q_OBJECT

protected:
    using FakeDialogs = editorwindowtest::FakeDialogs;

    QTemporaryDir m_data;
    FakeDialogs* m_dialogs = nullptr;

    WindowEDIT* openEditor() {
        WindowEDIT* editor = WindowEDIT::showFromMenu();
        auto dialogs = std::make_unique<FakeDialogs>();
        m_dialogs = dialogs.get();
        editor->setDialogs(std::move(dialogs));
        return editor;
    }

    // Starts the preview of a mask that tests a value of 4 Mi characters in loops that never end,
    // which goes on in the background; the Runner that runs it (null when it did not start).
    previewrun::Runner* startRunawayPreview(WindowEDIT* editor) {
        editor->sRegels = {"Factuur 1", "regel 2"};
        Declaraties::sGetCom = editorwindowtest::largeValue(true);
        Declaraties::sGetCom << "LOOP"
                             << "LOOP"
                             << "IF|V|CONTAINS|zz"
                             << "ENDIF"
                             << "SET|OLD|yes"
                             << "ENDLOOP|V|CONTAINS|zz"
                             << "ENDLOOP|V|CONTAINS|zz";
        if (editor->UpdateDemo())
            return nullptr;
        auto* runner = editor->findChild<previewrun::Runner*>("previewRunner");
        return runner && runner->isRunning() ? runner : nullptr;
    }

    void setLanguage(const QString& code) {
        Declaraties::sTaal = code;
        Functies::Taalkeuze();
    }

    QString makePdf(const QString& name, const QList<pdffixture::Page>& pages) {
        const QString path = QDir(m_data.path()).filePath(name);
        if (!pdffixture::write(path, pdffixture::make(pages)))
            return QString();
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(QStringLiteral(BRUNVELT_SOURCE_DIR "/resources/pictures"));
        Declaraties::fappDATA = m_data.path();
        Declaraties::bAllowDOCX = true;
        Declaraties::PDFfiletype = FileType{"PDF bestand", {"pdf"}, "PDF "};
        Declaraties::FACTfiletype =
            FileType{"PDF en WORD bestanden", {"pdf", "doc", "docx", "odt"}, {}};
    }

    void init() { setLanguage("NL"); }

    void cleanup() {
        editorwindowtest::closeAndDelete(WindowEDIT::openInstance());
        Declaraties::sGetCom.clear();
    }
};
