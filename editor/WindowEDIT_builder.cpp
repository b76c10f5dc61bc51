// The command builder: composing a command line from the pop-ups and argument fields, loading a
// stored line back for change, and filling fields from clicks in the sample text. The rules live
// in builder/; this file moves the window's controls as they say.

#include "builder/changemode.h"
#include "builder/commandlayout.h"
#include "builder/lineforms.h"
#include "builder/samplepick.h"
#include "core/Declaraties.h"
#include "dialogs/captionfit.h"
#include "editor/CommandTable.h"
#include "editor/WindowEDIT.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <utility>

using builder::Arg;

namespace {

// The text of a pop-up's selected row; "" when no row is selected.
QString selectedText(const QComboBox* box) {
    const int i = box->currentIndex();
    return i < 0 ? QString() : box->itemText(i);
}

QString fieldText(const QWidget* w) {
    if (const auto* box = qobject_cast<const QComboBox*>(w))
        return box->currentText();
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    return {};
}

void setFieldText(QWidget* w, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        // What the line names stands in the box whether or not the list holds it.
        if (box->isEditable()) {
            box->setCurrentIndex(-1);
            box->setEditText(text);
        } else {
            box->setCurrentIndex(box->findText(text));
        }
    }
}

QWidget* builderControl(const WindowEDIT& w, Arg a) {
    switch (a) {
    case Arg::CBvariabele:
        return w.CBvariabele();
    case Arg::LBvar1:
        return w.LBvar1();
    case Arg::CBvariabele2:
        return w.CBvariabele2();
    case Arg::LBvar2:
        return w.LBvar2();
    case Arg::LBtext:
        return w.LBtext();
    case Arg::TFtext:
        return w.TFtext();
    case Arg::LBtext2:
        return w.LBtext2();
    case Arg::TFtext2:
        return w.TFtext2();
    case Arg::LBsubcode:
        return w.LBsubcode();
    case Arg::PMsubcode:
        return w.PMsubcode();
    case Arg::LBgetal1:
        return w.LBgetal1();
    case Arg::LBgetal2:
        return w.LBgetal2();
    case Arg::TFgetal1:
        return w.TFgetal1();
    case Arg::TFgetal2:
        return w.TFgetal2();
    }
    return nullptr;
}

void applyLayout(WindowEDIT& w, const builder::Layout& layout) {
    // Hiding the field that has the focus hands the focus on; that is no choice of the user's.
    const bool wasBusy = std::exchange(w.bLayoutBusy, true);
    for (const Arg a : layout.hide)
        builderControl(w, a)->hide();
    if (layout.addVariabelen)
        w.ADDvariabelen();
    for (const builder::LabelText& t : layout.labels)
        static_cast<QLabel*>(builderControl(w, t.label))->setText(t.text);
    for (const builder::Placement& p : layout.tops) {
        QWidget* c = builderControl(w, p.control);
        c->move(c->x(), p.top);
    }
    if (layout.refillSubcodes) {
        const QSignalBlocker block(w.PMsubcode());
        w.PMsubcode()->clear();
        w.PMsubcode()->addItems(layout.subcodes);
        w.PMsubcode()->setCurrentIndex(-1);
    }
    for (const Arg a : layout.show)
        builderControl(w, a)->show();
    // The labels took the texts of this command: each reads whole beside its field.
    captionfit::fitAll(&w);
    w.bLayoutBusy = wasBusy;
}

builder::PickState pickState(const WindowEDIT& w) {
    return {w.sFocus, w.bFirst, w.storeX, w.storeY};
}

void setPickState(WindowEDIT& w, const builder::PickState& st) {
    w.sFocus = st.sFocus;
    w.bFirst = st.bFirst;
    w.storeX = st.storeX;
    w.storeY = st.storeY;
}

void pickFocus(WindowEDIT& w, const QString& target) {
    builder::PickState st = pickState(w);
    builder::gotFocus(st, target);
    setPickState(w, st);
}

} // namespace

void WindowEDIT::PMcode_Change() {
    applyLayout(*this, builder::commandLayout(selectedText(PMcode()), PMcode()->y()));
    sFocus = builder::focus::none;
}

void WindowEDIT::PMsubcode_Change() {
    applyLayout(*this, builder::subcommandLayout(selectedText(PMcode()), selectedText(PMsubcode()),
                                                 PMsubcode()->y()));
}

void WindowEDIT::PBadd_Action() {
    builder::Inputs in;
    in.command = selectedText(PMcode());
    in.subcommand = selectedText(PMsubcode());
    for (const Arg a : {Arg::CBvariabele, Arg::CBvariabele2, Arg::TFtext, Arg::TFtext2,
                        Arg::TFgetal1, Arg::TFgetal2})
        in.field(a) = fieldText(builderControl(*this, a));

    const builder::Composed composed = builder::compose(in);
    builder::ChangeMode mode{bWijzig, iRowchange};
    const builder::Placed placed = builder::placeLine(Declaraties::sGetCom, composed.line, mode);
    for (const Arg a : composed.resets)
        setFieldText(builderControl(*this, a), builder::resetValue(a));
    bWijzig = mode.bWijzig;
    PBadd()->setText(QStringLiteral("Toevoegen"));
    sFocus = builder::focus::none;
    UpdateDemo();
    switch (placed) {
    case builder::Placed::Nothing:
        break;
    case builder::Placed::Replaced:
        followLine(iRowchange);
        break;
    case builder::Placed::Appended:
    case builder::Placed::AppendedOutOfRange:
        followLine(Declaraties::sGetCom.size() - 1);
        break;
    }
}

void WindowEDIT::LBcommandos_DoubleClick() {
    // The double click landed on this row: its press made it the current one.
    const qint64 row = LBcommandos()->currentRow();
    if (row < 0 || row >= Declaraties::sGetCom.size())
        return;
    iRowchange = row;
    bWijzig = true;
    if (const std::optional<builder::Loaded> loaded =
            builder::load(Declaraties::sGetCom[qsizetype(row)])) {
        // A choice made in code lays the fields out even when the row is already the chosen one,
        // for which the pop-up reports no change.
        {
            const QSignalBlocker block(PMcode());
            PMcode()->setCurrentIndex(loaded->commandRow);
        }
        PMcode_Change();
        if (loaded->subcommandRow >= 0) {
            {
                const QSignalBlocker block(PMsubcode());
                PMsubcode()->setCurrentIndex(loaded->subcommandRow);
            }
            PMsubcode_Change();
        }
        for (const auto& [a, text] : loaded->fields)
            setFieldText(builderControl(*this, a), text);
    }
    PBadd()->setText(QStringLiteral("Wijzigen"));
}

void WindowEDIT::TFtext_GotFocus() {
    pickFocus(*this, builder::focus::text);
}

void WindowEDIT::TFtext2_GotFocus() {
    pickFocus(*this, builder::focus::text);
}

void WindowEDIT::TFgetal1_GotFocus() {
    pickFocus(*this, builder::focus::getal1);
}

void WindowEDIT::TFgetal2_GotFocus() {
    pickFocus(*this, builder::focus::getal2);
}

void WindowEDIT::ContainerAnalyse1_CVclick(qint64 column, qint64 line) {
    builder::PickState st = pickState(*this);
    const builder::Pick pick =
        builder::click(st, sRegels, selectedText(PMcode()), selectedText(PMsubcode()),
                       TFgetal1()->text(), column, line);
    setPickState(*this, st);
    if (pick.field)
        setFieldText(builderControl(*this, *pick.field), pick.value);
}
