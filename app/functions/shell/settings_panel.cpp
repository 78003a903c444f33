/*
 * Edits the terminal's look and the account's profile in one panel. Colour edits enter through the
 * ColourField widgets, whose changed signal writes them to _pending_colours, one set per theme,
 * from which the preset buttons, the preview and the verdict are refreshed. Nothing of the look is
 * stored until _save writes both themes, and a restart applies it. The constructor has to load the
 * stored look before it builds the boxes, since they read it for their first values. The profile
 * half is separate: it loads from and saves to the server through its own button.
 */
#include "functions/shell/settings_panel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "shell/relaunch.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "shell/account/account_dialogs.h"
#include "widgets/blocks.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "core/wire.h"

namespace functions::shell {
namespace {

// The first entry of the family box. Its text is not what gets stored: _pending turns index 0 into
// an empty family name.
const QString AUTO_FAMILY = QStringLiteral("auto");
const QString DASH = QStringLiteral("\u2014");

// A plain-text label in `tone` (widgets/look.h; empty: the ordinary text colour).
QLabel* plain_label(const QString& text, const QString& tone = {}, QWidget* parent = nullptr)
{
    // QLabel guesses the format of its text by default, so a text that looks like markup would be
    // rendered as rich text. Fixing the format shows it literally, which matters for texts that
    // come from data.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    set_tone(label, tone);
    return label;
}

// A plain-text label named `name`, whose look the stylesheet gives.
QLabel* named_label(const QString& text, const QString& name, QWidget* parent)
{
    QLabel* label = plain_label(text, {}, parent);
    label->setObjectName(name);
    return label;
}

// An empty widget made in `parent` with a `Layout` of no margins installed.
template <typename Layout>
std::pair<QWidget*, Layout*> host_in(QWidget* parent)
{
    // Passing the widget to the layout's constructor installs the layout, so the widget owns it
    // and callers need not delete either. The pair lets a caller add to the layout and place the
    // widget elsewhere.
    auto* widget = new QWidget(parent);
    auto* layout = new Layout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return {widget, layout};
}

// The default palette of a theme, whose ground the verdict measures against.
const Palette& default_palette(const QString& mode)
{
    // Any mode other than "light" gets the dark palette, an empty or unknown one included.
    return mode == QLatin1String("light") ? DEFAULT_PALETTE_LIGHT : DEFAULT_PALETTE_DARK;
}

}  // namespace

// The shorter way round the colour circle, from 0 to 180 degrees. Hues of 350 and 10 differ by
// 340, and the smaller of 340 and 20 gives 20, so two reds on either side of zero count as close.
double hue_gap(const QString& a, const QString& b)
{
    const double d = std::fmod(std::fabs(hue_degrees(a) - hue_degrees(b)), 360.0);
    return std::min(d, 360.0 - d);
}

// ---------------------------------------------------------------------------------------

Swatch::Swatch(int height, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("colourSwatch"));
    setAttribute(Qt::WA_NoSystemBackground);  // paintEvent draws the styled ground itself
    setFixedHeight(height);
    setMinimumWidth(52);
    // Sends the member's starting value through the setter, so the tooltip agrees with the colour
    // before anyone sets another.
    set_colour(colour_);
}

void Swatch::set_colour(const QString& colour)
{
    colour_ = colour;
    setToolTip(colour);
    update();
}

// The inner block ends the painter's life before QFrame::paintEvent runs. Qt allows one active
// painter on a widget at a time, so a painter opened by the base class would fail if this one were
// still alive.
void Swatch::paintEvent(QPaintEvent* event)
{
    {
        // Painted as the stylesheet paints a background of its own: the colour filling the
        // rounded outline along the middle of the 1 px border, then the stylesheet's border
        // (the widget's styled ground) over it. Nothing is drawn before this, since the
        // widget has no system background.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // The half-pixel inset puts the path on the centre of the border pixels: a swatch of 52 by
        // 26 gets an outline from 0.5 to 51.5 across and 0.5 to 25.5 down. A fill to the full
        // rectangle would show outside the rounded border.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
        painter.fillPath(outline, QColor(colour_));
        painter.setRenderHint(QPainter::Antialiasing, false);
        QStyleOption option;
        // The option carries the widget's rectangle, state and palette to the style. A QWidget
        // subclass with its own paintEvent gets its stylesheet border through this primitive;
        // without the call the border would be missing.
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    QFrame::paintEvent(event);
}

// ---------------------------------------------------------------------------------------

PreviewStrip::PreviewStrip(QWidget* parent) : QFrame(parent) {}

// Stores both colours before asking for one repaint, so the strip is not drawn with a new ground
// and an old frame.
void PreviewStrip::set_colours(const QString& ground, const QString& frame)
{
    ground_ = QColor(ground);
    frame_ = QColor(frame);
    update();
}

void PreviewStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ground_);
    // A 1 px frame inside the strip's edge.
    const QRect r = rect();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), frame_);
    // QRect::bottom() and right() name the last pixel inside the rectangle, not the one after it.
    // A strip 100 wide starting at 0 has right() at 99, so these one-pixel bars stay inside the
    // widget.
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), frame_);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), frame_);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), frame_);
}

// ---------------------------------------------------------------------------------------

ColourField::ColourField(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), value_(value)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    caption_ = plain_label(label, TONE_DIM, this);
    caption_->setMinimumWidth(78);
    swatch_ = new Swatch(26, this);
    swatch_->setFixedWidth(52);
    // The swatch is set by hand here because _typed, which keeps it in step later, is not
    // connected yet.
    swatch_->set_colour(value);
    edit_ = new QLineEdit(value, this);
    // Seven characters hold a hash sign and six hex digits, the form that _pick writes as well.
    edit_->setMaxLength(7);
    edit_->setFixedWidth(88);
    pick_ = new QPushButton(QStringLiteral("Pick\u2026"), this);
    row->addWidget(caption_);
    row->addWidget(swatch_);
    row->addWidget(edit_);
    row->addWidget(pick_);
    row->addStretch(1);
    // Connected after the initial text, so building the field emits nothing.
    connect(edit_, &QLineEdit::textChanged, this, &ColourField::_typed);
    connect(pick_, &QPushButton::clicked, this, &ColourField::_pick);
}

// Compares with the text in the box, not with value_. If the box holds unfinished typing while
// value_ already equals the wanted colour, the text is still put right, and _typed then finds no
// change and emits nothing.
void ColourField::set_value(const QString& colour)
{
    const QString wanted = colour.toLower();
    if (wanted == edit_->text().trimmed().toLower()) return;
    edit_->setText(wanted);  // runs _typed
}

// Gate for typing, set_value and the colour dialog alike. Text that normalise_hex cannot use
// yields the empty fallback, so the last good colour stays in value_ and on the swatch while the
// user is still typing.
void ColourField::_typed(const QString& text)
{
    const QString colour = normalise_hex(text, QString());
    if (colour.isEmpty() || colour == value_) return;
    // The field is brought up to date before the signal goes out, so a listener that reads it sees
    // the new colour. Repeating the same colour has already returned above, which also stops
    // set_value and changed from feeding each other.
    value_ = colour;
    swatch_->set_colour(colour);
    emit changed(colour);
}

void ColourField::_pick()
{
    const QColor chosen = QColorDialog::getColor(QColor(value_), this, QStringLiteral("Choose colour"));
    // A cancelled dialog returns an invalid colour, and the field keeps what it had.
    if (!chosen.isValid()) return;
    // HexRgb leaves out the alpha part, so the name fits the box's length limit. Setting the text
    // runs _typed, which does the rest.
    edit_->setText(chosen.name(QColor::HexRgb).toLower());
}

// ---------------------------------------------------------------------------------------

SettingsPanel::SettingsPanel(ApiClient& api, AccountSettings* qsettings, QWidget* parent)
    : Panel(this, api, parent), qsettings_(qsettings)
{

    // Comes before any box is built: the boxes take their first mode, colours, font family and
    // size from these members.
    _saved = load_theme_settings(qsettings_);
    _mode = _saved.mode;
    // Holds a working set for both themes at once, so switching back and forth loses no unsaved
    // edit.
    for (const QString& mode : THEME_MODES) _pending_colours.insert(mode, load_theme_colours(mode, qsettings_));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 6, 8, 6);
    outer->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    QLabel* title = plain_label(QStringLiteral("SETTINGS \u2014 terminal preferences"), {}, this);
    title->setObjectName(QStringLiteral("panelTitle"));
    header->addWidget(title);
    header->addStretch(1);
    // The leading :: is needed. Inside the class the plain name finds the member status_label(),
    // which takes no argument and returns this very label.
    _status = ::status_label(this);
    _status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(_status, 1);
    outer->addLayout(header);

    // Every widget is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto [content, stack] = host_in<QVBoxLayout>(scroll->viewport());
    scroll->setWidget(content);
    stack->setSpacing(14);
    stack->addWidget(_theme_box(content));
    stack->addWidget(_accent_box(content));
    stack->addWidget(_preview_box(content));
    stack->addWidget(_direction_box(content));
    stack->addWidget(_type_box(content));
    stack->addWidget(_account_box(content));
    stack->addStretch(1);
    // The terminal's ground shows through: setWidget turns the content's fill on.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    outer->addWidget(_button_row(this));
    outer->addWidget(footnote_strip(QStringLiteral(
        "the palette is read once at startup \u2014 Save & Restart is what applies it \u00b7 Save alone stores "
        "the choice for the next launch \u00b7 the look follows your account to any PC you sign in on"), this));

    // The captions of the colour fields and the family share one column, so the swatches
    // and boxes line up whatever the caption lengths in this font.
    const QList<QLabel*> captions = {_accent->caption(), _up->caption(), _down->caption(), family_label_};
    // The floor matches the minimum the captions were built with. If the widest caption asks for
    // 92 pixels, all four get 92; if none asks for more than 78, the column stays at 78.
    int column = 78;
    for (const QLabel* caption : captions) column = std::max(column, caption->sizeHint().width());
    for (QLabel* caption : captions) caption->setMinimumWidth(column);

    // These run last because they read across the boxes: the presets need the button groups, and
    // the preview needs the family and size widgets, the swatches, the strips and the verdict
    // label.
    _sync_presets();
    _repaint_preview();
}

QLabel* SettingsPanel::status_label() const
{
    return _status;
}

QWidget* SettingsPanel::_theme_box(QWidget* parent)
{
    auto* box = new SectionBox(QStringLiteral("Theme"), nullptr, parent,
                               {.caption = QStringLiteral("Graphite Bone / Paper Ink"),
                                .note = QStringLiteral("Boards, charts and exports follow. Each theme keeps its own "
                                                       "accent and direction colours.")});
    auto [body, row] = host_in<QHBoxLayout>(box);
    row->setSpacing(0);
    // The labels double as keys. The checked button is found by the upper-case mode, and
    // _mode_clicked lower-cases a label to get the mode back, so a label has to be its mode's name
    // in capitals.
    auto [group, buttons] = make_button_group(body, MODE_LABELS, {.checked = _mode.toUpper()});
    mode_group_ = group;
    // The two butt together into one switch (the stylesheet's "joined" tool buttons).
    buttons[0]->setProperty("joined", QStringLiteral("left"));
    // Both buttons are reached by index, so MODE_LABELS must hold at least two entries.
    buttons[1]->setProperty("joined", QStringLiteral("right"));
    for (ElidedButton* button : buttons) row->addWidget(button);
    row->addStretch(1);
    // buttonClicked comes from clicks and not from setChecked, which is why _reset can move the
    // switch without running _mode_clicked.
    connect(group, &QButtonGroup::buttonClicked, this, &SettingsPanel::_mode_clicked);
    box->set_content(body);
    return box;
}

QWidget* SettingsPanel::_accent_box(QWidget* parent)
{
    auto* box = new SectionBox(QStringLiteral("Accent"), nullptr, parent,
                               {.caption = QStringLiteral("the terminal's one colour"),
                                .note = QStringLiteral("Every anchor on a board \u2014 captions, anchor columns, caption "
                                                       "underlines, section rules and grounds \u2014 is derived from this, "
                                                       "keeping the ladder in one hue.")});
    auto [body, column] = host_in<QVBoxLayout>(box);
    column->setSpacing(6);
    // Both themes get a row of presets up front, and _show_preset_row later flips which one is
    // visible.
    for (const QString& mode : THEME_MODES) {
        auto [row_host, row] = host_in<QHBoxLayout>(body);
        row->setSpacing(6);
        QStringList labels;
        for (const Preset& preset : PRESETS_BY_MODE.value(mode)) labels << preset.first;
        // Not exclusive, because a custom accent must leave every preset unchecked. An exclusive
        // group does not let its checked button be cleared that way.
        auto [group, buttons] = make_button_group(row_host, labels, {.exclusive = false});
        for (ElidedButton* button : buttons) row->addWidget(button);
        row->addStretch(1);
        connect(group, &QButtonGroup::buttonClicked, this, &SettingsPanel::_preset_clicked);
        preset_rows_.insert(mode, row_host);
        preset_groups_.insert(mode, group);
        column->addWidget(row_host);
        row_host->setVisible(mode == _mode);
    }
    _accent = new ColourField(QStringLiteral("accent"), _pending_colours.value(_mode).accent, body);
    connect(_accent, &ColourField::changed, this, [this](const QString& colour) { _accent_changed(colour); });
    column->addWidget(_accent);
    box->set_content(body);
    return box;
}

QWidget* SettingsPanel::_preview_box(QWidget* parent)
{
    auto* box = new SectionBox(QStringLiteral("Preview"), nullptr, parent,
                               {.caption = QStringLiteral("the derived ladder and both themes, before saving")});
    auto [body, column] = host_in<QVBoxLayout>(box);
    column->setSpacing(10);

    auto [ladder_host, ladder] = host_in<QHBoxLayout>(body);
    ladder->setSpacing(10);
    // Swatches are appended in the order of PREVIEW_TOKENS, and _repaint_preview pairs the two
    // lists by index, so the order has to stay the same.
    for (const auto& [token, role] : PREVIEW_TOKENS) {
        auto [cell_host, cell] = host_in<QVBoxLayout>(ladder_host);
        cell->setSpacing(2);
        auto* swatch = new Swatch(30, cell_host);
        ladder_swatches_.append(swatch);
        cell->addWidget(swatch);
        cell->addWidget(named_label(token, QStringLiteral("previewToken"), cell_host));
        cell->addWidget(named_label(role, QStringLiteral("previewRole"), cell_host));
        ladder->addWidget(cell_host);
    }
    ladder->addStretch(1);
    column->addWidget(ladder_host);

    for (int i = 0; i < THEME_MODES.size(); ++i) {
        const QString& mode = THEME_MODES[i];
        auto* strip = new PreviewStrip(body);
        // MOCK_IDS is read by the index of the mode, so it needs an entry for each theme.
        strip->setObjectName(MOCK_IDS[i]);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(16);
        QList<QLabel*> cells;
        for (const auto& cell : MOCK_CELLS) {
            // Coloured from the previewed palette by _paint_strip; the accent cell is bold.
            auto* label = named_label(cell.first,
                                      cell.second == QLatin1String("accent") ? QStringLiteral("previewCellAccent")
                                                                             : QStringLiteral("previewCell"),
                                      strip);
            // Kept in the order of MOCK_CELLS, since _paint_strip finds a cell's role by its
            // position.
            cells.append(label);
            row->addWidget(label);
        }
        row->addStretch(1);
        row->addWidget(named_label(mode.toUpper(), QStringLiteral("previewMode"), strip));
        strips_.insert(mode, strip);
        strip_cells_.insert(mode, cells);
        column->addWidget(strip);
    }

    verdict_label_ = new QLabel(body);
    verdict_label_->setTextFormat(Qt::PlainText);
    // The verdict can run to several lines, one for each problem found, and long ones have to wrap
    // in a narrow panel.
    verdict_label_->setWordWrap(true);
    column->addWidget(verdict_label_);
    box->set_content(body);
    return box;
}

QWidget* SettingsPanel::_direction_box(QWidget* parent)
{
    auto* box = new SectionBox(QStringLiteral("Direction"), nullptr, parent,
                               {.caption = QStringLiteral("gain and loss"),
                                .note = QStringLiteral("These two carry meaning, not decoration \u2014 change them for "
                                                       "colour vision, not for taste.")});
    auto [body, column] = host_in<QVBoxLayout>(box);
    column->setSpacing(6);
    // The reference points into the pending map. It is used just for the two first values below,
    // before anything could change the map.
    const ThemeColours& colours = _pending_colours[_mode];
    _up = new ColourField(QStringLiteral("up / gain"), colours.up, body);
    _down = new ColourField(QStringLiteral("down / loss"), colours.down, body);
    connect(_up, &ColourField::changed, this, &SettingsPanel::_up_changed);
    connect(_down, &ColourField::changed, this, &SettingsPanel::_down_changed);
    column->addWidget(_up);
    column->addWidget(_down);
    box->set_content(body);
    return box;
}

QWidget* SettingsPanel::_type_box(QWidget* parent)
{
    auto* box = new SectionBox(QStringLiteral("Type"), nullptr, parent,
                               {.caption = QStringLiteral("monospace only"),
                                .note = QStringLiteral("Boards are laid out in character cells; a large size widens every "
                                                       "column and fits fewer on screen.")});
    auto [body, row] = host_in<QHBoxLayout>(box);
    row->setSpacing(8);
    auto* family_label = plain_label(QStringLiteral("family"), TONE_DIM, body);
    family_label->setMinimumWidth(78);
    family_label_ = family_label;
    _family = new QComboBox(body);
    _family->addItem(AUTO_FAMILY);
    _family->addItems(available_monospace_families());
    // Index 0 is the automatic entry, so only a hit above 0 counts as a stored family. One that
    // this machine does not offer gives -1 and falls back to automatic, and a later save then
    // stores an empty family.
    const int stored = _saved.font_family.isEmpty() ? -1 : _family->findText(_saved.font_family, Qt::MatchExactly);
    _family->setCurrentIndex(stored > 0 ? stored : 0);
    _size = new QSpinBox(body);
    // Set before the value: a spin box clamps to its current range, so a stored size outside the
    // limits is pulled to the nearest one.
    _size->setRange(FONT_SIZE_MIN, FONT_SIZE_MAX);
    _size->setSuffix(QStringLiteral(" pt"));
    _size->setValue(_saved.font_size);
    row->addWidget(family_label);
    row->addWidget(_family);
    row->addWidget(plain_label(QStringLiteral("size"), TONE_DIM, body));
    row->addWidget(_size);
    row->addStretch(1);
    // Connected after the stored family is selected, so restoring it does not count as a change.
    // The size needs no connection, since _pending reads it when asked.
    connect(_family, &QComboBox::currentTextChanged, this, &SettingsPanel::_family_changed);
    box->set_content(body);
    return box;
}

QWidget* SettingsPanel::_account_box(QWidget* parent)
{
    auto* box = new SectionBox(QStringLiteral("Account"), nullptr, parent,
                               {.caption = QStringLiteral("your sign-in, your name, your language"),
                                .note = QStringLiteral("Changing your password signs out every other device. This one "
                                                       "stays signed in. A language takes effect on the next restart, like "
                                                       "the palette does.")});
    auto [body, column] = host_in<QVBoxLayout>(box);
    column->setSpacing(6);

    auto [first_host, first] = host_in<QHBoxLayout>(body);
    first->setSpacing(8);
    display_name_edit = new QLineEdit(first_host);
    display_name_edit->setPlaceholderText(QStringLiteral("what the terminal calls you"));
    language_box = new QComboBox(first_host);
    // The empty code behind this entry is what the server receives when the account follows its
    // group. It sits at index 0, where _fill_profile falls back to.
    language_box->addItem(QStringLiteral("as my group / this server sets"), QString());
    const Json* meta = api().meta();
    // Without server metadata, or without a languages object in it, the box offers just the entry
    // above.
    if (const Json* languages = meta ? wire::object(*meta, "languages") : nullptr) {
        std::vector<std::pair<QString, QString>> items;  // (code, name)
        for (auto it = languages->begin(); it != languages->end(); ++it) {
            const QString code = QString::fromStdString(it.key());
            // A language whose value is not text is listed under its code instead of being
            // dropped.
            items.emplace_back(code, wire::text(it.value()).value_or(code));
        }
        // Pairs compare by their first member, so the list is ordered by code. A pair of "de" and
        // "Deutsch" is shown as "Deutsch (de)" and carries "de" as its data.
        std::sort(items.begin(), items.end());
        for (const auto& [code, name] : items)
            language_box->addItem(QStringLiteral("%1 (%2)").arg(name, code), code);
    }
    // A double ampersand shows as one; a single one would turn the next character into a keyboard
    // shortcut.
    profile_btn = new QPushButton(QStringLiteral("Save name && language"), first_host);
    first->addWidget(plain_label(QStringLiteral("Name"), {}, first_host));
    first->addWidget(display_name_edit, 1);
    first->addWidget(plain_label(QStringLiteral("Language"), {}, first_host));
    first->addWidget(language_box);
    first->addWidget(profile_btn);
    column->addWidget(first_host);

    auto [second_host, second] = host_in<QHBoxLayout>(body);
    second->setSpacing(8);
    change_password_btn = new QPushButton(QStringLiteral("Change password\u2026"), second_host);
    account_status = new ElidedLabel(second_host);
    set_tone(account_status, TONE_DIM);
    second->addWidget(change_password_btn);
    second->addWidget(account_status, 1);
    column->addWidget(second_host);

    connect(profile_btn, &QPushButton::clicked, this, &SettingsPanel::_save_profile);
    connect(change_password_btn, &QPushButton::clicked, this, &SettingsPanel::_change_password);
    box->set_content(body);
    return box;
}

// Sends name and language together, so saving one also sends the other as it stands in the form.
// An error goes to the account line, not to the panel's status, which belongs to the look.
void SettingsPanel::_save_profile()
{
    Json body = Json::object();
    body["display_name"] = display_name_edit->text().trimmed().toStdString();
    body["language"] = language_box->currentData().toString().toStdString();
    api().put(*this, QStringLiteral("/v1/auth/me"), body, [this](const Json& payload) { _profile_saved(payload); },
              [this](const ApiError& error) { account_status->setText(error.text()); });
}

void SettingsPanel::_profile_saved(const Json& payload)
{
    _fill_profile(payload);
    // Stores the language in effect rather than the chosen one, since the chosen one is empty when
    // the account follows its group.
    remember_language(wire::text_or_empty(payload, "effective_language").trimmed(), qsettings_);
    // Comes after _fill_profile, which may write its own text about the group's language to the
    // same label.
    account_status->setText(QStringLiteral("saved \u2014 the language applies at the next restart"));
}

void SettingsPanel::_change_password()
{
    ChangePasswordDialog dialog(api(), this);
    // exec blocks until the dialog closes. A dialog that was dismissed leaves the session and the
    // status line untouched.
    if (dialog.exec() != QDialog::Accepted) return;
    const Json* answer = dialog.payload();
    if (!answer) return;
    const QString token = wire::text_or_empty(*answer, "token");
    if (!token.isEmpty()) {
        // The new token goes to two places: the store, for the next start, and the running client,
        // for the next request. Doing just one would leave the other on the earlier token. The
        // server address stays the same.
        save_session(token, qsettings_);
        api().reconfigure(api().base_url(), token);
    }
    account_status->setText(QStringLiteral("password changed \u2014 other devices signed out"));
}

QWidget* SettingsPanel::_button_row(QWidget* parent)
{
    auto [buttons, row] = host_in<QHBoxLayout>(parent);
    row->setSpacing(8);
    reset_btn_ = new QPushButton(QStringLiteral("Reset to defaults"), buttons);
    save_btn_ = new QPushButton(QStringLiteral("Save"), buttons);
    restart_btn_ = new QPushButton(QStringLiteral("Save && Restart"), buttons);
    row->addWidget(reset_btn_);
    row->addStretch(1);
    row->addWidget(save_btn_);
    row->addWidget(restart_btn_);
    connect(reset_btn_, &QPushButton::clicked, this, &SettingsPanel::_reset);
    connect(save_btn_, &QPushButton::clicked, this, &SettingsPanel::_save);
    connect(restart_btn_, &QPushButton::clicked, this, &SettingsPanel::_save_and_restart);
    return buttons;
}

// Gathers the look as the widgets show it, with the colours of the current theme alone. _save
// stores the other theme's colours separately.
ThemeSettings SettingsPanel::_pending() const
{
    const ThemeColours colours = _pending_colours.value(_mode);
    ThemeSettings look;
    look.accent = colours.accent;
    look.up = colours.up;
    look.down = colours.down;
    // Index 0 becomes an empty name, so the word "auto" is not taken for a font family.
    look.font_family = _family->currentIndex() > 0 ? _family->currentText() : QString();
    look.font_size = _size->value();
    look.mode = _mode;
    return look;
}

// An empty mode means the current one. The accent is lower-cased but the preset is not, so the
// preset table must hold lower-case colours to match. A custom accent gives no name.
std::optional<QString> SettingsPanel::_preset_for(const QString& accent, const QString& mode) const
{
    const QString wanted = accent.toLower();
    for (const Preset& preset : PRESETS_BY_MODE.value(mode.isEmpty() ? _mode : mode))
        if (preset.second == wanted) return preset.first;
    return std::nullopt;
}

void SettingsPanel::_mode_clicked(QAbstractButton* button)
{
    const QString mode = button->text().toLower();
    if (!THEME_MODES.contains(mode) || mode == _mode) return;
    // Has to change before the fields are set. Their signals write to _pending_colours[_mode], so
    // with the old mode still in place the new theme's colours would overwrite the old theme's.
    _mode = mode;
    _show_preset_row(mode);
    // A copy, because the handlers run by the set_value calls write to the same map entry.
    const ThemeColours colours = _pending_colours.value(mode);
    _accent->set_value(colours.accent);
    _up->set_value(colours.up);
    _down->set_value(colours.down);
    // A field that already shows the right colour emits nothing, so two themes with equal colours
    // would leave the preview on the old theme without these calls.
    _sync_presets();
    _repaint_preview();
    show_status(QStringLiteral("theme: %1 \u2014 not saved yet").arg(mode));
}

void SettingsPanel::_preset_clicked(QAbstractButton* button)
{
    const QString label = button->text();
    for (const Preset& preset : PRESETS_BY_MODE.value(_mode)) {
        if (preset.first == label) {
            _accent->set_value(preset.second);
            break;
        }
    }
    // Clicking the active preset unchecks its button while the accent stays the same and no signal
    // follows. Syncing again here puts the check back.
    _sync_presets();
}

void SettingsPanel::_sync_presets()
{
    QButtonGroup* group = preset_groups_.value(_mode);
    if (!group) return;
    const std::optional<QString> name = _preset_for(_pending_colours.value(_mode).accent);
    // The name is tested before it is read, so an accent that matches no preset clears the whole
    // row.
    for (QAbstractButton* button : group->buttons()) button->setChecked(name && button->text() == *name);
}

void SettingsPanel::_accent_changed(const QString& colour)
{
    // The map is updated first, since the two calls below read the accent from it and not from the
    // argument.
    if (!colour.isEmpty()) _pending_colours[_mode].accent = colour;
    _sync_presets();
    _repaint_preview();
}

// Gain and loss colours have no presets, so just the preview needs refreshing.
void SettingsPanel::_up_changed(const QString& colour)
{
    _pending_colours[_mode].up = colour;
    _repaint_preview();
}

void SettingsPanel::_down_changed(const QString& colour)
{
    _pending_colours[_mode].down = colour;
    _repaint_preview();
}

void SettingsPanel::_family_changed(const QString&)
{
    // A message such as "saved" describes the look before this change, so it is cleared. The
    // family itself is read later by _pending.
    _status->setText(QString());
}

void SettingsPanel::_repaint_preview()
{
    const ThemeSettings pending = _pending();
    // The ladder shows the theme being edited, while each strip below derives a palette from its
    // own theme's pending colours. Both themes can thus be compared without switching.
    const Palette palette = derive_palette(pending.accent, pending.up, pending.down, pending.mode);
    for (int i = 0; i < PREVIEW_TOKENS.size() && i < ladder_swatches_.size(); ++i)
        ladder_swatches_[i]->set_colour(palette.value(PREVIEW_TOKENS[i].first));
    for (const QString& mode : THEME_MODES) _paint_strip(mode);
    const Verdict result = verdict(pending);
    verdict_label_->setText(result.text);
    set_tone(verdict_label_, result.warning ? TONE_DOWN : TONE_DIM);
}

void SettingsPanel::_paint_strip(const QString& mode)
{
    PreviewStrip* strip = strips_.value(mode);
    if (!strip) return;
    const ThemeColours colours = _pending_colours.value(mode);
    const Palette palette = derive_palette(colours.accent, colours.up, colours.down, mode);
    strip->set_colours(palette.value(QStringLiteral("BLACK")), palette.value(QStringLiteral("GRID")));
    // Built once, on the first call. A role used in MOCK_CELLS needs an entry here, otherwise its
    // cell looks up an empty token.
    static const QHash<QString, QString> ROLE_TOKENS = {
        {QStringLiteral("accent"), QStringLiteral("ACCENT")}, {QStringLiteral("white"), QStringLiteral("WHITE")},
        {QStringLiteral("up"), QStringLiteral("UP_GREEN")},   {QStringLiteral("down"), QStringLiteral("DOWN_RED")},
        {QStringLiteral("dim"), QStringLiteral("CAPTION")},
    };
    const QList<QLabel*> cells = strip_cells_.value(mode);
    for (int i = 0; i < cells.size() && i < MOCK_CELLS.size(); ++i) {
        set_text_colour(cells[i], palette.value(ROLE_TOKENS.value(MOCK_CELLS[i].second)));
    }
}

SettingsPanel::Verdict SettingsPanel::verdict(const ThemeSettings& pending)
{
    // Measured against the theme's default ground, not one derived from the pending accent, so the
    // yardstick does not move with the colour being judged.
    const QString ground = default_palette(pending.mode).value(QStringLiteral("BLACK"));
    const double ratio = contrast_ratio(pending.accent, ground);
    // A grey has no meaningful hue, so comparing it with the gain and loss hues would give chance
    // results. The hue test is skipped for it, but the contrast test still applies.
    const bool achromatic = saturation(pending.accent) < ACHROMATIC_S;

    QStringList problems;
    // The test uses the unrounded ratio and the text rounds to one decimal, so a ratio of 2.96 is
    // printed as 3.0.
    if (ratio < MIN_CONTRAST)
        problems << QStringLiteral("only %1:1 against the terminal ground \u2014 this will be hard to read on a board")
                        .arg(ratio, 0, 'f', 1);
    if (!achromatic) {
        const QList<QPair<QString, QString>> directions = {{pending.up, QStringLiteral("gain")},
                                                           {pending.down, QStringLiteral("loss")}};
        for (const auto& [colour, label] : directions) {
            // Each direction is tested by itself, so a verdict can carry up to three problems with
            // the contrast one. In the message below %2 stands twice, and the single arg(label)
            // fills both places.
            const double gap = hue_gap(pending.accent, colour);
            if (gap < HUE_COLLISION_DEG)
                problems << QStringLiteral("%1\u00b0 from the %2 colour \u2014 the accent and %2 moves will read as "
                                           "the same thing")
                                .arg(gap, 0, 'f', 0)
                                .arg(label);
        }
    }
    // The first line gets its bullet here and the later ones get theirs from the separator, so two
    // problems give two bulleted lines. The flag turns the label to the warning tone.
    if (!problems.isEmpty()) return {QStringLiteral("\u00b7 ") + problems.join(QStringLiteral("\n\u00b7 ")), true};
    const QString contrast = QStringLiteral("contrast %1:1 on ground").arg(ratio, 0, 'f', 1);
    if (achromatic) return {contrast + QStringLiteral(" \u00b7 achromatic \u2014 clear of gain and loss by construction"), false};
    return {contrast + QStringLiteral(" \u00b7 clear of gain and loss"), false};
}

void SettingsPanel::_show_preset_row(const QString& mode)
{
    for (auto it = preset_rows_.begin(); it != preset_rows_.end(); ++it) it.value()->setVisible(it.key() == mode);
}

void SettingsPanel::_reset()
{
    _mode = QString::fromLatin1(DEFAULT_MODE);
    // Restores both themes, not just the visible one, and does so before the fields are set, so
    // their signals find the defaults already in place.
    for (const QString& mode : THEME_MODES)
        _pending_colours[mode] = ThemeColours{DEFAULT_ACCENTS.value(mode), DEFAULT_UPS.value(mode),
                                              DEFAULT_DOWNS.value(mode)};
    // Checking the button does not run _mode_clicked, so the preset row and the fields are
    // switched by hand below.
    for (QAbstractButton* button : mode_group_->buttons())
        if (button->text().toLower() == _mode) button->setChecked(true);
    _show_preset_row(_mode);
    const ThemeColours colours = _pending_colours.value(_mode);
    _accent->set_value(colours.accent);
    _up->set_value(colours.up);
    _down->set_value(colours.down);
    _family->setCurrentIndex(0);
    _size->setValue(DEFAULT_FONT_SIZE);
    _sync_presets();
    _repaint_preview();
    // Shown last, because resetting the family can run _family_changed, which clears the status.
    // The stored look is untouched until the next save.
    show_status(QStringLiteral("defaults restored \u2014 not saved yet"));
}

bool SettingsPanel::_save()
{
    const ThemeSettings pending = _pending();
    bool written = true;
    for (const QString& mode : THEME_MODES) {
        // The current theme is skipped here because save_theme_settings below receives its colours
        // together with the font and the mode.
        if (mode == pending.mode) continue;
        const ThemeColours colours = _pending_colours.value(mode);
        // The call stands on the left of &&, so it runs even after an earlier write failed. The
        // other way round, one failure would skip the remaining writes.
        written = save_theme_colours(mode, colours.accent, colours.up, colours.down, qsettings_) && written;
    }
    written = save_theme_settings(pending, qsettings_) && written;
    if (!written) {
        // The look would be gone at the next start: say so instead of "saved".
        AccountSettings* target = qsettings_;
        // Owns a store opened just for the error text. It is declared outside the if so that
        // target stays valid until the message has been built.
        std::unique_ptr<AccountSettings> own;
        if (!target) {
            own = open_qsettings();
            target = own.get();
        }
        show_status(QStringLiteral("not saved \u2014 %1").arg(settings_write_error(*target)), true);
        return false;
    }
    // Updated after every write has succeeded, so a failed save leaves the last stored look in
    // _saved.
    _saved = pending;
    show_status(QStringLiteral("saved \u2014 restart to apply"));
    return true;
}

void SettingsPanel::_save_and_restart()
{
    // A restart after a failed save would only bring the old look back.
    if (_save()) relaunch_and_quit();
}

// Reloads the profile alone. Unsaved colours and font choices are kept.
void SettingsPanel::refresh()
{
    api().get(*this, QStringLiteral("/v1/auth/me"), [this](const Json& payload) { _fill_profile(payload); },
              [this](const ApiError& error) { account_status->setText(error.text()); });
}

void SettingsPanel::_fill_profile(const Json& payload)
{
    // A field with the keyboard focus is left alone, so an answer that arrives while the user is
    // typing does not wipe the text. The language box is guarded in the same way.
    if (!display_name_edit->hasFocus())
        display_name_edit->setText(wire::text_or_empty(payload, "display_name"));
    const QString language = wire::text_or_empty(payload, "language");
    if (!language_box->hasFocus()) {
        const int index = language_box->findData(language);
        // A code that is not in the list gives -1 and selects the first entry instead of leaving
        // the box blank.
        language_box->setCurrentIndex(index >= 0 ? index : 0);
    }
    const Json* group = wire::object(payload, "group");
    // An empty language is the account following its group.
    if (group && !group->empty() && language.isEmpty()) {
        QString effective = wire::text_or_empty(payload, "effective_language");
        if (effective.isEmpty()) effective = DASH;
        // A group named "Desk" with "de" in effect reads "language follows Desk: de". Both values
        // go into one arg call, so a percent sign in the group's name is not taken for a
        // placeholder.
        account_status->setText(
            QStringLiteral("language follows %1: %2").arg(wire::text_or_empty(*group, "name"), effective));
    }
}

}  // namespace functions::shell
