#pragma once
// SETTINGS: the terminal's look (theme, accent, gain and loss colours of each theme, the
// monospace font) with a live preview of the derived palette and two warnings about poor
// choices, and the account's name, language and password. The look is read once when the
// terminal starts, so "Save" stores it for the next start and "Save & Restart" stores it and
// starts the terminal again at once. The panel's only requests are GET and PUT /v1/auth/me.
#include <QColor>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "core/json.h"
#include "shell/panels/panel.h"
#include "core/settings.h"

class AccountSettings;
class ElidedLabel;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

class SettingsPanelTest;

namespace functions::shell {
// One accent preset: its button label and colour.
using Preset = QPair<QString, QString>;

// The accent presets of each theme, in button order; the first is the theme's default.
inline const QHash<QString, QList<Preset>> PRESETS_BY_MODE = {
    {QStringLiteral("dark"),
     {{QStringLiteral("BONE"), QStringLiteral("#e7e5de")},
      {QStringLiteral("AMBER"), QStringLiteral("#ffb000")},
      {QStringLiteral("GREEN"), QStringLiteral("#33ff66")},
      {QStringLiteral("CYAN"), QStringLiteral("#00d7ff")},
      {QStringLiteral("VIOLET"), QStringLiteral("#b98cff")}}},
    {QStringLiteral("light"),
     {{QStringLiteral("INK"), QStringLiteral("#211e18")},
      {QStringLiteral("AMBER"), QStringLiteral("#ffb000")},
      {QStringLiteral("GREEN"), QStringLiteral("#33ff66")},
      {QStringLiteral("CYAN"), QStringLiteral("#00d7ff")},
      {QStringLiteral("VIOLET"), QStringLiteral("#b98cff")}}},
};
// The default theme's presets.
inline const QList<Preset> PRESETS = PRESETS_BY_MODE.value(QStringLiteral("dark"));
inline const QStringList MODE_LABELS = {QStringLiteral("DARK"), QStringLiteral("LIGHT")};

// The ladder of derived tokens previewed: token and the role shown under it.
inline const QList<QPair<QString, QString>> PREVIEW_TOKENS = {
    {QStringLiteral("ACCENT"), QStringLiteral("captions, anchors")},
    {QStringLiteral("CAPTION"), QStringLiteral("hints, captions")},
    {QStringLiteral("HEAD_RULE"), QStringLiteral("caption underline")},
    {QStringLiteral("SECTION_RULE"), QStringLiteral("section rule")},
    {QStringLiteral("SECTION_BG"), QStringLiteral("section ground")},
};
// The sample board row: text and role (accent, white, up, down, dim).
inline const QList<QPair<QString, QString>> MOCK_CELLS = {
    {QStringLiteral("EQNR.OL"), QStringLiteral("accent")},
    {QStringLiteral("301.40"), QStringLiteral("white")},
    {QStringLiteral("+2.15%"), QStringLiteral("up")},
    {QStringLiteral("\u22120.80%"), QStringLiteral("down")},
    {QStringLiteral("last close 295.05"), QStringLiteral("dim")},
};
// Object names of the dark and light sample strips.
inline const QStringList MOCK_IDS = {QStringLiteral("accentPreviewRowDark"), QStringLiteral("accentPreviewRowLight")};

// The accent needs this contrast ratio against the ground to read on a board.
inline constexpr double MIN_CONTRAST = 3.0;
// An accent hue closer than this to the gain or loss hue reads as a move.
inline constexpr double HUE_COLLISION_DEG = 22.0;
// Below this HSV saturation a colour is a grey whose hue means nothing.
inline constexpr double ACHROMATIC_S = 0.25;

// The shorter angular distance between the two colours' HSV hues, 0 to 180 degrees.
double hue_gap(const QString& a, const QString& b);

// A flat colour chip with a fixed height: its frame from the stylesheet ("colourSwatch"), the
// colour, which is the user's choice, painted inside it.
class Swatch : public QFrame {
    Q_OBJECT
public:
    explicit Swatch(int height = 26, QWidget* parent = nullptr);
    void set_colour(const QString& colour);
    QString colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString colour_ = QStringLiteral("#000000");
};

// A sample board row on the ground and in the frame of a palette being previewed, painted by
// the strip itself: the colours are not the live palette's.
class PreviewStrip : public QFrame {
    Q_OBJECT
public:
    explicit PreviewStrip(QWidget* parent = nullptr);
    void set_colours(const QString& ground, const QString& frame);
    QColor ground() const { return ground_; }
    QColor frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor ground_;
    QColor frame_;
};

// One editable colour: caption, swatch, hex text box and a "Pick…" button. The text box is
// the source of truth; `changed` fires only for a complete valid colour that differs from the
// current value, so a half-typed value never repaints anything.
class ColourField : public QWidget {
    Q_OBJECT
public:
    ColourField(const QString& label, const QString& value, QWidget* parent = nullptr);

    QString value() const { return value_; }
    // Writes the colour into the box unless the box already shows it (any case, blanks
    // ignored); a half-typed fragment is always replaced.
    void set_value(const QString& colour);

    QLabel* caption() const { return caption_; }
    QLineEdit* edit() const { return edit_; }
    Swatch* swatch() const { return swatch_; }
    QPushButton* pick_button() const { return pick_; }

signals:
    void changed(const QString& colour);

private:
    void _typed(const QString& text);
    void _pick();

    QString value_;
    QLabel* caption_ = nullptr;
    Swatch* swatch_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* pick_ = nullptr;
};

class SettingsPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "SETTINGS";
    // The verdict on a look: its text and whether it warns.
    struct Verdict {
        QString text;
        bool warning = false;
    };

    // `qsettings` none: each settings operation opens the application's store.
    explicit SettingsPanel(ApiClient& api, AccountSettings* qsettings = nullptr, QWidget* parent = nullptr);

    bool EXPORTS() const override { return false; }
    QLabel* status_label() const override;
    void refresh() override;

    // The contrast and hue verdict of a look; needs no panel.
    static Verdict verdict(const ThemeSettings& pending);

private:
    friend class ::SettingsPanelTest;

    // Each block and row is made in `parent`, the widget it stays in.
    QWidget* _theme_box(QWidget* parent);
    QWidget* _accent_box(QWidget* parent);
    QWidget* _preview_box(QWidget* parent);
    QWidget* _direction_box(QWidget* parent);
    QWidget* _type_box(QWidget* parent);
    QWidget* _account_box(QWidget* parent);
    void _save_profile();
    void _profile_saved(const Json& payload);
    void _change_password();
    QWidget* _button_row(QWidget* parent);
    ThemeSettings _pending() const;
    std::optional<QString> _preset_for(const QString& accent, const QString& mode = {}) const;
    void _mode_clicked(QAbstractButton* button);
    void _preset_clicked(QAbstractButton* button);
    void _sync_presets();
    void _accent_changed(const QString& colour = {});
    void _up_changed(const QString& colour);
    void _down_changed(const QString& colour);
    void _family_changed(const QString& text);
    void _repaint_preview();
    void _paint_strip(const QString& mode);
    void _reset();
    // Stores the pending look; false (and the status line says why) when the settings file
    // cannot be written.
    bool _save();
    void _save_and_restart();
    void _fill_profile(const Json& payload);
    void _show_preset_row(const QString& mode);

    AccountSettings* qsettings_ = nullptr;
    ThemeSettings _saved;
    QString _mode;
    QHash<QString, ThemeColours> _pending_colours;

    ElidedLabel* _status = nullptr;
    ColourField* _accent = nullptr;
    ColourField* _up = nullptr;
    ColourField* _down = nullptr;
    QHash<QString, QWidget*> preset_rows_;
    QHash<QString, QButtonGroup*> preset_groups_;
    QButtonGroup* mode_group_ = nullptr;
    QList<Swatch*> ladder_swatches_;
    QHash<QString, PreviewStrip*> strips_;
    QHash<QString, QList<QLabel*>> strip_cells_;
    QLabel* verdict_label_ = nullptr;
    QLabel* family_label_ = nullptr;
    QComboBox* _family = nullptr;
    QSpinBox* _size = nullptr;

    QLineEdit* display_name_edit = nullptr;
    QComboBox* language_box = nullptr;
    QPushButton* profile_btn = nullptr;
    QPushButton* change_password_btn = nullptr;
    ElidedLabel* account_status = nullptr;
    QPushButton* reset_btn_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    QPushButton* restart_btn_ = nullptr;
};

}  // namespace functions::shell
