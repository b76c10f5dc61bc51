/*
 * Measures the text of labels and buttons against the room their style leaves it, then widens a
 * control or lowers its font until the caption can be read. fitAll walks a form's direct children,
 * asks freeWidth for each one's room up to its right-hand neighbour, and hands that room to fit.
 * fit keeps the design width and font as dynamic properties on the control, so every call starts
 * again from them. It then compares textWidth with textRoom through neededWidth. Because each call
 * restarts from the design values, a caption that becomes shorter brings the control back to its
 * design size and font.
 */
#include "dialogs/captionfit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariant>
#include <QtMath>

namespace captionfit {

namespace {

// Dynamic property names kept on each control: the width and font that fit first saw, and the flag
// that sizesItself sets and fitAll checks.
constexpr char kDesignWidth[] = "captionfitDesignWidth";
constexpr char kDesignFont[] = "captionfitDesignFont";
constexpr char kSizesItself[] = "captionfitSizesItself";
// Icon and caption of a button stand this far apart (the common style's spacing).
constexpr int kIconSpacing = 4;

// Builds the option the style lays the button out with, carrying the given text in place of the
// button's own, so textRoom can ask for the contents rectangle or for the frame round an empty
// caption; the push-button features go in because the style may size a default, auto-default or
// flat button differently.
QStyleOptionButton buttonOption(const QAbstractButton* button, const QString& text) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (const auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
    }
    return option;
}

// An icon takes room only beside a non-empty caption, and then costs its width plus kIconSpacing:
// a 16-pixel icon takes 20 pixels of the text's room.
int iconRoom(const QAbstractButton* button) {
    if (button->icon().isNull() || button->text().isEmpty())
        return 0;
    return button->iconSize().width() + kIconSpacing;
}

// The rectangle a label's text is laid out in.
QRect labelTextRect(const QLabel* label) {
    QRect r = label->contentsRect();
    const int m = label->margin();
    r.adjust(m, m, -m, -m);
    // A non-positive indent is skipped, and an indent narrows only the side the text is aligned
    // to; a centred label keeps both edges.
    if (label->indent() > 0) {
        const Qt::Alignment a = label->alignment();
        if (a & Qt::AlignLeft)
            r.setLeft(r.left() + label->indent());
        else if (a & Qt::AlignRight)
            r.setRight(r.right() - label->indent());
    }
    return r;
}

// A button's caption as it is drawn: "&&" shows an ampersand, a single one underlines.
QString withoutMnemonics(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    // An '&' followed by another character is dropped and that character kept, so "Save && Quit"
    // becomes "Save & Quit" and "&Open" becomes "Open"; a trailing '&' stays because nothing
    // follows it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// The width at which the control's room is just its text's width.
int neededWidth(const QWidget* control) {
    // Treats the room as growing pixel for pixel with the width: a 100-pixel button with 80 pixels
    // of room and a 95-pixel caption needs 115.
    return control->width() + textWidth(control) - textRoom(control);
}

// The block a word-wrapped label's text takes in its room; a word longer than the room sticks out
// of it.
QRect wrappedBlock(const QLabel* label) {
    const QRect room = labelTextRect(label);
    // A room height of 1 << 20 keeps the height from limiting the wrap, so only the width decides
    // where lines break; fits compares the resulting height with the real room.
    return label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                             int(label->alignment()) | Qt::TextWordWrap,
                                             label->text());
}

} // namespace

int drawnWidth(const QFontMetricsF& fm, const QString& text, Qt::Alignment alignment) {
    if (text.isEmpty())
        return 0;
    const qreal advance = fm.horizontalAdvance(text);
    // Covers at least every pixel the glyphs touch when drawn at 0.
    const QRectF ink = fm.boundingRect(text);
    // These are how far the ink reaches left of the pen start and right of the advance; ink that
    // stays inside gives a negative value and adds nothing.
    const qreal overLeft = qMax<qreal>(0, -ink.left());
    const qreal overRight = qMax<qreal>(0, ink.right() - advance);
    // The larger overhang is added on both sides: an advance of 50.2 with 1.3 left and 0.4 right
    // gives ceil(52.8) = 53, against ceil(51.9) = 52 when left aligned.
    if (alignment & Qt::AlignHCenter)
        return qCeil(advance + 2 * qMax(overLeft, overRight));
    return qCeil(advance + overLeft + overRight);
}

int textWidth(const QWidget* control) {
    const QFontMetricsF fm(control->font(), control);
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->wordWrap())
            return wrappedBlock(label).width();
        // Without wrapping, each line is measured on its own and the widest line counts.
        int widest = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            widest = qMax(widest, drawnWidth(fm, line, label->alignment()));
        return widest;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        // A push button centres its caption; a check box or radio button starts it after the
        // indicator.
        const Qt::Alignment alignment =
            qobject_cast<const QPushButton*>(control) ? Qt::AlignHCenter : Qt::AlignLeft;
        return drawnWidth(fm, withoutMnemonics(button->text()), alignment);
    }
    // Controls of any other kind have no measured text.
    return 0;
}

int textRoom(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return labelTextRect(label).width();
    QStyle* style = control->style();
    if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
        const QStyleOptionButton option = buttonOption(box, box->text());
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width() -
               iconRoom(box);
    }
    if (const auto* radio = qobject_cast<const QRadioButton*>(control)) {
        const QStyleOptionButton option = buttonOption(radio, radio->text());
        return style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width() -
               iconRoom(radio);
    }
    if (const auto* push = qobject_cast<const QPushButton*>(control)) {
        // What the style adds round a caption of no width: bevel, frame and margins. (With a
        // text the style may also ask for a minimum width, which is no part of the room.)
        const QStyleOptionButton option = buttonOption(push, QString());
        const QSize around = style->sizeFromContents(QStyle::CT_PushButton, &option,
                                                     QSize(0, push->fontMetrics().height()), push);
        return push->width() - around.width() - iconRoom(push);
    }
    // Controls of any other kind give their whole width.
    return control->width();
}

bool fits(const QWidget* control) {
    if (!qobject_cast<const QLabel*>(control) && !qobject_cast<const QAbstractButton*>(control))
        return true;
    if (const auto* label = qobject_cast<const QLabel*>(control); label && label->wordWrap()) {
        const QRect block = wrappedBlock(label);
        const QRect room = labelTextRect(label);
        return block.width() <= room.width() && block.height() <= room.height();
    }
    return textWidth(control) <= textRoom(control);
}

bool fit(QWidget* control, int maxWidth, int maxShrink) {
    // Only the first call records the design values, so later calls, such as after a change of
    // language, measure from the same base and not from an earlier result.
    if (!control->property(kDesignWidth).isValid()) {
        control->setProperty(kDesignWidth, control->width());
        control->setProperty(kDesignFont, control->font());
    }
    const int designWidth = control->property(kDesignWidth).toInt();
    const QFont designFont = control->property(kDesignFont).value<QFont>();
    for (int shrink = 0; shrink <= maxShrink; ++shrink) {
        QFont f = designFont;
        // A font set in points loses a point per step and one set in pixels loses a pixel; with
        // maxShrink 1, the design font and one size smaller are tried.
        if (shrink > 0 && designFont.pointSizeF() > 0)
            f.setPointSizeF(designFont.pointSizeF() - shrink);
        else if (shrink > 0)
            f.setPixelSize(designFont.pixelSize() - shrink);
        control->setFont(f);
        // Each try starts from the design width, so neededWidth is measured from that width.
        control->resize(designWidth, control->height());
        const int needed = neededWidth(control);
        // The last allowed size is kept even when it still needs more than maxWidth.
        if (needed <= maxWidth || shrink == maxShrink) {
            if (needed > designWidth)
                control->resize(qMin(needed, qMax(maxWidth, designWidth)), control->height());
            break;
        }
    }
    // Measures again at the chosen font and width; a wrapped label that fits in width can still
    // fail on height.
    return fits(control) && neededWidth(control) <= maxWidth;
}

int freeWidth(const QWidget* control) {
    const QWidget* parent = control->parentWidget();
    // A control without a parent has only its own width.
    if (!parent)
        return control->width();
    const QRect c = control->geometry();
    int right = parent->width();
    for (const QObject* o : parent->children()) {
        const auto* other = qobject_cast<const QWidget*>(o);
        if (!other || other == control || other->isHidden() || other->isWindow())
            continue;
        const QRect r = other->geometry();
        // Only siblings that start right of this control's left edge and share some of its height
        // limit it, and the nearest left edge among them wins.
        if (r.left() > c.left() && r.top() <= c.bottom() && c.top() <= r.bottom())
            right = qMin(right, r.left());
    }
    // Left edge 10 and a neighbour at 200 give 200 - 4 - 10 = 186.
    return right - kGap - c.left();
}

void fitAll(QWidget* form) {
    for (QObject* o : form->children()) {
        auto* control = qobject_cast<QWidget*>(o);
        // Hidden controls, separate windows and controls marked by sizesItself are skipped; a
        // control with an empty caption is not fitted and keeps its width.
        if (!control || control->isHidden() || control->isWindow() ||
            control->property(kSizesItself).toBool())
            continue;
        const auto* label = qobject_cast<const QLabel*>(control);
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        if ((label && !label->text().isEmpty()) || (button && !button->text().isEmpty()))
            fit(control, freeWidth(control));
    }
}

void sizesItself(QWidget* control) {
    control->setProperty(kSizesItself, true);
}

int pixelSizeToFit(const QFont& font, int designPixelSize, const QString& text, int width,
                   Qt::Alignment alignment) {
    QFont f = font;
    // Tries each pixel size from the design size down to 2 and answers the first one whose drawn
    // width fits; when none fits, or the design size is 1 or less, the answer is 1 even if the
    // text still overflows.
    for (int size = designPixelSize; size > 1; --size) {
        f.setPixelSize(size);
        if (drawnWidth(QFontMetricsF(f), text, alignment) <= width)
            return size;
    }
    return 1;
}

} // namespace captionfit
