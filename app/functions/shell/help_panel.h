#pragma once
// HELP: the terminal's function reference and short user guide, built entirely on the client.
// A page list on the left selects the function table (drawn from the live registry at every
// refresh), the command-bar, keyboard and about pages (fixed English text), and the markets
// page drawn from the server metadata the shared ApiClient holds. The first argument routes
// to a page (HELP KEYS) or to one function's row (HELP GP). The panel sends no request.
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include "shell/command/registry.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class QLabel;
class QListWidget;
class QShowEvent;
class QStackedWidget;
class QTableView;
class QTextBrowser;

namespace functions::shell {
// The pages in list order: key and English label (shown through t).
inline const QList<QPair<QString, QString>> PAGES = {
    {QStringLiteral("FUNCTIONS"), QStringLiteral("Functions")},
    {QStringLiteral("COMMAND"), QStringLiteral("Command bar")},
    {QStringLiteral("KEYS"), QStringLiteral("Keyboard")},
    {QStringLiteral("MARKETS"), QStringLiteral("Markets & data")},
    {QStringLiteral("ABOUT"), QStringLiteral("About")},
};

// Argument word -> page key. None of them is a registered mnemonic.
inline const QHash<QString, QString> PAGE_ALIASES = {
    {QStringLiteral("FUNCTIONS"), QStringLiteral("FUNCTIONS")},
    {QStringLiteral("FN"), QStringLiteral("FUNCTIONS")},
    {QStringLiteral("COMMAND"), QStringLiteral("COMMAND")},
    {QStringLiteral("CMD"), QStringLiteral("COMMAND")},
    {QStringLiteral("BAR"), QStringLiteral("COMMAND")},
    {QStringLiteral("KEYS"), QStringLiteral("KEYS")},
    {QStringLiteral("KEYBOARD"), QStringLiteral("KEYS")},
    {QStringLiteral("SHORTCUTS"), QStringLiteral("KEYS")},
    {QStringLiteral("MARKETS"), QStringLiteral("MARKETS")},
    {QStringLiteral("MKT"), QStringLiteral("MARKETS")},
    {QStringLiteral("DATA"), QStringLiteral("MARKETS")},
    {QStringLiteral("ABOUT"), QStringLiteral("ABOUT")},
    {QStringLiteral("TIPS"), QStringLiteral("ABOUT")},
};

// Curve-country display names on the markets page; any other code shows as itself.
inline const QHash<QString, QString> CURVE_LABELS = {
    {QStringLiteral("EA"), QStringLiteral("EA (euro area)")},
    {QStringLiteral("US-HQM"), QStringLiteral("US-HQM (corporate)")},
};

// The yield-curve coverage sentence of the markets page: "YC covers US, NO and EA (euro
// area)."; no countries give "YC country coverage loads from the server." Plain text.
QString curve_sentence(const QStringList& countries);

// One row of the function table: a section (title only) or a function.
struct HelpRow {
    bool section = false;
    QString mnemonic;  // a section's title
    QString usage;
    QString text;

    static HelpRow section_row(const QString& title) { return {true, title, {}, {}}; }
    static HelpRow function_row(const QString& mnemonic, const QString& usage, const QString& text)
    {
        return {false, mnemonic, usage, text};
    }
};

// The flat function table: section rows (accent, enabled, not selectable) and function rows
// (mnemonic in accent, selectable). Headers are translated when drawn.
class FunctionModel : public QAbstractTableModel, public SectionProvider {
    Q_OBJECT
public:
    // English header texts.
    static const QStringList COLUMNS;

    explicit FunctionModel(QObject* parent = nullptr);

    // Replaces every row inside one model reset.
    void set_rows(const QList<HelpRow>& rows);
    const QList<HelpRow>& rows() const { return rows_; }
    // The first function row with that mnemonic (exact, upper case), or none.
    std::optional<int> row_of(const QString& mnemonic) const;

    bool is_section(int row) const override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<HelpRow> rows_;
};

class HelpPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "HELP";
    // `registry` is the one whose rows the table lists; it must outlive the panel.
    explicit HelpPanel(ApiClient& api, const MnemonicRegistry& registry = REGISTRY,
                       QWidget* parent = nullptr);

    // Rebuilds the function rows from the registry, then routes the first argument.
    void refresh() override;

    QAbstractItemModel* main_model() const override;

    // The page shown, by key, and the selected function row (none when nothing is selected).
    QString current_page() const;
    std::optional<int> selected_row() const;
    // Shows a page by key (an unknown key does nothing), as choosing it in the list does.
    void select_page(const QString& key);

    QLabel* title_label() const { return title_; }
    QListWidget* page_list() const { return pages_; }
    QTableView* function_table() const { return table_; }
    FunctionModel* function_model() const { return model_; }
    // The rich-text browser of a text page by key, or nullptr for FUNCTIONS and unknown keys.
    QTextBrowser* text_page(const QString& key) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<HelpRow> build_rows() const;
    void show_page(int index);
    void select_function_row(std::optional<int> row);
    void scroll_to_selection();
    void render_markets() const;

    const MnemonicRegistry& registry_;
    QLabel* title_ = nullptr;
    QListWidget* pages_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QTableView* table_ = nullptr;
    FunctionModel* model_ = nullptr;
    QTextBrowser* command_page_ = nullptr;
    QTextBrowser* keys_page_ = nullptr;
    QTextBrowser* markets_page_ = nullptr;
    QTextBrowser* about_page_ = nullptr;
    // The fixed text pages get their text when first shown or asked for, not with the panel:
    // the panel opens on the functions table.
    void _fill_text_page(QTextBrowser* page) const;
    mutable bool command_filled_ = false;
    mutable bool keys_filled_ = false;
    mutable bool about_filled_ = false;
    mutable bool markets_filled_ = false;
};

}  // namespace functions::shell
