#include "widgets/look.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTextDocument>
#include <QPalette>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include <utility>

#include "core/palette.h"

namespace {

const char* const TINT_PROPERTY = "textTint";
const QString TINT_FILTER = QStringLiteral("textTint");

// The palette role a tinted widget paints its text in. A label under the application
// stylesheet takes its window-text and text colours from the stylesheet again at every
// paint, but it paints in its foreground role, and this one no rule sets.
constexpr QPalette::ColorRole TINT_ROLE = QPalette::BrightText;

// Keeps a widget's tint in its palette: whenever the stylesheet sets the widget's palette
// (it does on every polish), the tint goes back on top.
class TintKeeper : public QObject {
public:
    explicit TintKeeper(QWidget* widget) : QObject(widget)
    {
        setObjectName(TINT_FILTER);
        widget->installEventFilter(this);
    }

    static void apply(QWidget* widget)
    {
        const QColor colour = widget->property(TINT_PROPERTY).value<QColor>();
        if (!colour.isValid()) return;
        if (widget->foregroundRole() != TINT_ROLE) widget->setForegroundRole(TINT_ROLE);
        QPalette palette = widget->palette();
        bool changed = false;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            if (palette.isBrushSet(group, TINT_ROLE) && palette.color(group, TINT_ROLE) == colour) continue;
            palette.setColor(group, TINT_ROLE, colour);
            changed = true;
        }
        // Setting an equal palette sends no change event, so this settles at once.
        if (changed) widget->setPalette(palette);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange) apply(static_cast<QWidget*>(watched));
        return false;
    }
};

void set_tint(QWidget* widget, const QColor& colour)
{
    widget->setProperty(TINT_PROPERTY, colour.isValid() ? QVariant(colour) : QVariant());
    if (!colour.isValid()) {
        // Back to the stylesheet's colours.
        if (widget->foregroundRole() == TINT_ROLE) widget->setForegroundRole(QPalette::NoRole);
        return;
    }
    if (!widget->findChild<QObject*>(TINT_FILTER, Qt::FindDirectChildrenOnly)) new TintKeeper(widget);
    TintKeeper::apply(widget);
}

// Whether Qt draws the widget's text with its text control: a label with rich text or text a
// user can select. The control takes the text colour from the stylesheet at every paint and
// never from the palette's foreground role.
bool drawn_by_text_control(const QWidget* widget)
{
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (!label) return false;
    constexpr Qt::TextInteractionFlags control_flags =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich || (label->textInteractionFlags() & control_flags);
}

bool set_property(QWidget* widget, const char* name, const QString& value)
{
    const QVariant wanted = value.isEmpty() ? QVariant() : QVariant(value);
    if (widget->property(name) == wanted) return false;
    widget->setProperty(name, wanted);
    return true;
}

}  // namespace

void repolish(QWidget* widget)
{
    if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // As after a change of style: a frame takes its new border widths, and the widget is
    // laid out and painted again.
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &changed);
}

void set_tone(QWidget* widget, const QString& tone)
{
    if (set_property(widget, TONE_PROPERTY, tone)) repolish(widget);
}

void set_look(QWidget* widget, const QString& look)
{
    if (set_property(widget, LOOK_PROPERTY, look)) repolish(widget);
}

void set_shown(QWidget* widget, bool shown)
{
    if (widget->isHidden() == shown) widget->setVisible(shown);
}

namespace {

// Each tone with the palette token it shows. WHITE first: in the light theme it shares its
// colour with ACCENT, and either tone shows that colour.
const std::pair<const QString*, const QString*> TONES[] = {
    {&TONE_TEXT, &WHITE},      {&TONE_UP, &UP_GREEN}, {&TONE_DOWN, &DOWN_RED}, {&TONE_ACCENT, &ACCENT},
    {&TONE_CAPTION, &CAPTION}, {&TONE_DIM, &DIM_TEXT}, {&TONE_MUTED, &MUTED},
};

}  // namespace

QString tone_of(const QString& colour)
{
    for (const auto& [tone, token] : TONES) {
        if (colour.compare(*token, Qt::CaseInsensitive) == 0) return *tone;
    }
    return {};
}

QString tone_colour(const QString& tone)
{
    for (const auto& [name, token] : TONES) {
        if (tone == *name) return *token;
    }
    return {};
}

void set_text_colour(QWidget* widget, const QString& colour)
{
    const QString tone = tone_of(colour);
    if (!tone.isEmpty()) {
        const bool tinted = widget->property(TINT_PROPERTY).isValid();
        if (tinted) set_tint(widget, QColor());
        if (!widget->styleSheet().isEmpty()) widget->setStyleSheet(QString());  // re-polishes
        if (set_property(widget, TONE_PROPERTY, tone) || tinted) repolish(widget);
        return;
    }
    const QColor wanted(colour);
    if (!wanted.isValid()) return;
    if (drawn_by_text_control(widget)) {
        // Only a rule reaches text the control draws: this one colour, the widget's own. No
        // panel passes such a colour to selectable text today.
        if (widget->property(TINT_PROPERTY).isValid()) set_tint(widget, QColor());
        set_property(widget, TONE_PROPERTY, QString());
        const QString sheet = QStringLiteral("color: %1;").arg(wanted.name());
        if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
        return;
    }
    if (widget->property(TINT_PROPERTY).value<QColor>() == wanted && !widget->property(TONE_PROPERTY).isValid())
        return;
    // The tint first: the re-applied stylesheet's palette then gets the tint on top.
    set_tint(widget, wanted);
    if (set_property(widget, TONE_PROPERTY, QString())) repolish(widget);
}
