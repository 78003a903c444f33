/*
 * Shows the built-in reference as a list of pages beside a stack: an index of functions in a
 * table, and text pages written as HTML. refresh() rebuilds the index, then turns the first
 * argument into a page or a selected function row. Text pages are filled through _fill_text_page()
 * when first needed, one flag per page; the markets page is also rewritten when the server
 * metadata changes. The list row, the position in PAGES and the stack index are one and the same
 * number, so the three must keep the same order.
 */
#include "functions/shell/help_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/settings.h"
#include "core/palette.h"
#include "core/translation.h"
#include "widgets/board_delegate.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::shell {
namespace {

// ---------------------------------------------------------------------------------------
// Rich-text blocks of the text pages. Arguments named `html` are markup already; every
// plain text (and every server value) goes through esc first.

QString esc(const QString& text)
{
    // Turns characters that are special in HTML into entities, so "Markets & data" becomes
    // "Markets &amp;amp; data" and shows as typed.
    return text.toHtmlEscaped();
}

QString heading(const QString& html)
{
    // Both arguments go in with one arg() call, which fills them in a single pass; chained calls
    // would also replace a "%1" that happens to stand inside the text.
    return QStringLiteral("<h3 style=\"color:%1;\">%2</h3>").arg(AMBER, html);
}

QString paragraph(const QString& html)
{
    return QStringLiteral("<p style=\"color:%1;\">%2</p>").arg(WHITE, html);
}

QString dim(const QString& html)
{
    return QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(AMBER_DIM, html);
}

// May be nested inside paragraph(): the inner span's colour wins over the paragraph's white, which
// is how the red badge word gets its colour.
QString coloured(const QString& colour, const QString& html)
{
    return QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(colour, html);
}

// Unlike its neighbours it takes plain text and escapes it itself, so markup passed in would show
// as visible tags. Its result is markup and must not be escaped again.
QString bold(const QString& text)
{
    return QStringLiteral("<b>%1</b>").arg(esc(text));
}

struct KeyValue {
    QString key;    // plain text
    QString value;  // plain text
    QString key_colour{};  // AMBER when empty
};

// Escapes both columns itself, so callers pass raw text; text already escaped would show its
// entities.
QString key_value_table(const QList<KeyValue>& rows)
{
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">");
    for (const KeyValue& row : rows) {
        const QString& colour = row.key_colour.isEmpty() ? AMBER : row.key_colour;
        // nowrap keeps a key on one line, so a narrow page wraps the descriptions and not the key
        // combinations.
        html += QStringLiteral("<tr><td nowrap>%1&nbsp;&nbsp;</td><td>%2</td></tr>")
                    .arg(coloured(colour, esc(row.key)), coloured(WHITE, esc(row.value)));
    }
    html += QStringLiteral("</table>");
    return html;
}

// ---------------------------------------------------------------------------------------
// The fixed pages. English in every language.

QString command_page_html()
{
    QList<KeyValue> shell;
    // The same specs feed the function index in build_rows(), so a command added there appears in
    // both places.
    for (const ShellCommandSpec& spec : SHELL_COMMAND_SPECS) shell.append({spec.mnemonic, spec.description});

    return heading(esc(QStringLiteral("Command grammar"))) +
           paragraph(coloured(UP_GREEN, bold(QStringLiteral("[SYMBOL[:EXCHANGE]] FUNCTION [ARGS]"))) +
                     esc(QStringLiteral(" — press Ctrl+K, type, Enter. Case doesn't matter."))) +
           key_value_table({
               {QStringLiteral("EQNR:OL DES"), QStringLiteral("describe Equinor, pinned to the Oslo listing")},
               {QStringLiteral("AAPL GP"), QStringLiteral("chart Apple — a bare ticker searches every market")},
               {QStringLiteral("YC NO"), QStringLiteral("function arguments follow the mnemonic")},
               {QStringLiteral("ECST US CPI"), QStringLiteral("pre-filter the macro catalog")},
               {QStringLiteral("OPS USR"), QStringLiteral("sub-views select by argument")},
               {QStringLiteral("HELP GP"), QStringLiteral("open this reference on one function")},
           }) +
           heading(esc(QStringLiteral("Symbols"))) +
           paragraph(esc(QStringLiteral("A bare ticker resolves across all markets — exact match first, then prefix; "
                                        "recently used symbols resolve instantly from a local cache. Add ")) +
                     bold(QStringLiteral(":EXCHANGE")) +
                     esc(QStringLiteral(" to pin a listing (codes under Markets & data). Tickers may carry digits, "
                                        "dots and dashes: BRK-B, MAERSK-B, 005930."))) +
           paragraph(esc(QStringLiteral("A symbol function run ")) + QStringLiteral("<i>without</i>") +
                     esc(QStringLiteral(" a symbol (a bare ")) + bold(QStringLiteral("DES")) +
                     esc(QStringLiteral(") opens anyway, with a ticker prompt above the panel — type a symbol or a "
                                        "company name there and Enter turns it into the entity panel in place."))) +
           heading(esc(QStringLiteral("Shell commands"))) + key_value_table(shell) +
           heading(esc(QStringLiteral("History & errors"))) +
           paragraph(esc(QStringLiteral("↑ / ↓ recall the last 100 commands; Esc clears. A red border means the "
                                        "command didn't parse — the reason is in the status bar at the bottom.")));
}

// The keys and the history length are written out as text and not read from the code that handles
// them, so a change of either has to be repeated here.
QString keys_page_html()
{
    return heading(esc(QStringLiteral("Keyboard"))) +
           key_value_table({
               {QStringLiteral("Ctrl+K"), QStringLiteral("focus the command bar from anywhere")},
               {QStringLiteral("Ctrl+L"), QStringLiteral("change the company the panel you are in is showing")},
               {QStringLiteral("Enter"), QStringLiteral("run the command in the panel you are in")},
               {QStringLiteral("Ctrl+Enter"), QStringLiteral("run the command in a new tab")},
               {QStringLiteral("Alt+← / Alt+→"), QStringLiteral("back / forward in the tab you are in")},
               {QStringLiteral("↑ / ↓"), QStringLiteral("recall command history (last 100)")},
               {QStringLiteral("Esc"), QStringLiteral("clear the command bar")},
           }) +
           heading(esc(QStringLiteral("Panels"))) +
           paragraph(esc(QStringLiteral(
                         "A command navigates the focused panel in place, like a browser tab; Ctrl+Enter, Ctrl+click "
                         "and the + on a tab strip open a new one. Every tab keeps its own history — the ← → buttons "
                         "beside the command bar (or Alt+arrows, or the mouse thumb buttons) walk it, and HOME takes "
                         "the tab back to the menu. Drag a panel's tab to rearrange or split the layout, drag it out "
                         "of the window to float it, and close it with ×. The terminal always starts fresh on the "
                         "main menu: the desktop you left is kept whole and ")) +
                     bold(QStringLiteral("WKSP PREVIOUS")) +
                     esc(QStringLiteral(" brings it back — window size and position restore as they were."))) +
           paragraph(esc(QStringLiteral("Panel-local controls (range buttons, combos, reload) re-pull data immediately "
                                        "— no need to re-run the command; Back restores a view's command, not its "
                                        "button states."))) +
           paragraph(esc(QStringLiteral("A panel showing one company, index or commodity carries a ")) +
                     bold(QStringLiteral("CONTEXT")) +
                     esc(QStringLiteral(" chip in its tab row: click it (or press Ctrl+L), type another ticker or "
                                        "name, Enter — the same panel reopens on it, keeping your range and settings, "
                                        "and Back returns to the one you left. Boards that show a market or a country "
                                        "put that in a combo in their own toolbar instead."))) +
           heading(esc(QStringLiteral("Mouse"))) +
           key_value_table({
               {QStringLiteral("Double-click"),
                QStringLiteral("drill into a row — the tab navigates there; Back returns (news rows open the article)")},
               {QStringLiteral("Middle-click"), QStringLiteral("the same drill-down, in a new tab")},
               {QStringLiteral("Mouse 4 / 5"), QStringLiteral("back / forward in the tab under the cursor")},
               {QStringLiteral("Click"), QStringLiteral("check a series in ECST to plot it; uncheck to remove")},
               {QStringLiteral("Click"),
                QStringLiteral("the CONTEXT chip in a panel's tab row — change the company without leaving the panel")},
           });
}

QString about_page_html()
{
    // The version is put in before escaping, so it is covered as well.
    return heading(esc(QStringLiteral("Tavrel Terminal %1").arg(QString::fromLatin1(CLIENT_VERSION)))) +
           paragraph(esc(QStringLiteral("Self-hosted market terminal — this desktop client talks REST + WebSocket to "
                                        "your own data engine."))) +
           heading(esc(QStringLiteral("Status bar (bottom right)"))) +
           key_value_table({
               {QStringLiteral("client v… · server v… ●"),
                QStringLiteral("connected and signed in — the two versions show any skew"), UP_GREEN},
               {QStringLiteral("OFFLINE"),
                QStringLiteral("server unreachable — the address is fixed, so this is the server or the network, "
                               "not a setting"),
                DOWN_RED},
               {QStringLiteral("SIGNED OUT"), QStringLiteral("session expired or revoked — type LOGIN"), DOWN_RED},
           }) +
           heading(esc(QStringLiteral("Updates"))) +
           paragraph(esc(QStringLiteral("The client checks the server for a newer version shortly after start and "
                                        "offers to download and install it."))) +
           heading(esc(QStringLiteral("Diagnostics and administration"))) +
           paragraph(esc(QStringLiteral("OPS shows provider quota, ingest jobs and data freshness — the first stop "
                                        "when data looks stale. OPS USR and OPS GRP (whoever runs this terminal) "
                                        "manage accounts, sessions, groups and seats."))) +
           paragraph(esc(QStringLiteral("ADMIN is the same job one level down: if you administer a group, it lists "
                                        "your members, the seats you have been allocated and the invitations "
                                        "spending them. Everyone else gets a polite 403."))) +
           paragraph(esc(QStringLiteral("SETTINGS holds your own name, language and password — nobody can read a "
                                        "password back, so a forgotten one is reset rather than looked up."))) +
           paragraph(dim(esc(QStringLiteral("The command bar is the fastest way around: Ctrl+K, then HELP, any time."))));
}

// ---------------------------------------------------------------------------------------
// The markets page, from the server metadata.

QList<KeyValue> market_rows(const Json* meta)
{
    // Null metadata gives an empty list, which markets_page_html() answers with its waiting text.
    QList<KeyValue> rows;
    if (!meta) return rows;
    for (const Json& market : wire::list(*meta, "markets")) {
        // Codes and names as text; a number (a numeric code) as its decimal text.
        auto field = [&](const char* key) { return wire::text_or_number(market, key).value_or(QString()); };
        const QString exchange = field("exchange");
        // The exchange code is the key a user types, so a market without one is left out; a
        // missing name or currency only leaves its place blank.
        if (exchange.isEmpty()) continue;
        // Exchange OL with name Oslo and currency NOK gives the key "OL" and the value "Oslo
        // (NOK)".
        rows.append({exchange, QStringLiteral("%1 (%2)").arg(field("exchange_name"), field("currency"))});
    }
    return rows;
}

QStringList curve_countries(const Json* meta)
{
    QStringList countries;
    if (!meta) return countries;
    // Entries that are not text, or are empty, are dropped, so they cannot leave a gap in the
    // joined sentence.
    for (const Json& code : wire::list(*meta, "curve_countries"))
        if (const auto text = wire::text(code); text && !text->isEmpty()) countries.append(*text);
    return countries;
}

// Accepts null metadata: the fixed sections are still written, and the two parts that depend on
// the server say that they load later.
QString markets_page_html(const Json* meta)
{
    QString html = heading(esc(QStringLiteral("Exchange codes")));
    const QList<KeyValue> markets = market_rows(meta);
    // Tests the rows and not the pointer, so metadata whose markets are all unusable gets the
    // waiting text too.
    if (markets.isEmpty()) {
        html += paragraph(dim(esc(QStringLiteral(
            "The exchange table loads from the server once connected — it appears here automatically."))));
    } else {
        html += key_value_table(markets);
        html += paragraph(dim(esc(QStringLiteral("Example: EQNR:OL · SHEL:LSE · SAP:XETRA · 005930:KO"))));
    }
    html += heading(esc(QStringLiteral("Macro & rates")));
    // The sentence holds server text, so it is escaped as a whole after it is built.
    html += paragraph(esc(curve_sentence(curve_countries(meta))) +
                      esc(QStringLiteral(" ECST series come from FRED, SSB, Norges Bank, ECB, Eurostat and OECD; a "
                                         "red ")) +
                      coloured(DOWN_RED, bold(QStringLiteral("STALE"))) +
                      esc(QStringLiteral(" badge means the source stopped publishing — details under OPS.")));
    html += heading(esc(QStringLiteral("Data conventions")));
    html += paragraph(esc(QStringLiteral(
        "Charts and price tables default to split-adjusted prices; other adjustment modes are selectable in GP and "
        "HP, and TRA compares total returns (dividends reinvested). Cross-market money values in SCR and RV are "
        "converted to USD so rankings line up. LSE pence-quoted lines are converted to pounds — no 100× surprises.")));
    html += paragraph(esc(QStringLiteral(
        "GP/GIP chart studies (the studies menu) use fixed standard parameters; windows count bars, so RSI 14 on GIP "
        "means 14 of whatever bar the exchange published — the status strip names the size. GF's daily valuation "
        "ratios step at fiscal period ends — expect a one-to-three-month look-ahead vs the report dates the market "
        "actually traded on.")));
    html += paragraph(esc(QStringLiteral(
        "Quotes carry a Src column: live stream, delayed poll, or last close. News is served from the terminal's own "
        "archive, so narrowing to a symbol costs no provider quota.")));
    return html;
}

// The function table's cells: the board's rules, and the sizes of the cells kept. The table
// sizes every row and column to its contents, and lays out again at each change of a column's
// width while the panel opens and docks: each pass measured all of its wrapped texts afresh.
// The texts are the same on every opening of the panel, so the measured sizes are kept for
// the process, per text, font and width.
class HelpCellDelegate : public RuleDelegate {
public:
    using RuleDelegate::RuleDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // What the size depends on: the text, the font (the view's, bold on section rows), the
        // width it wraps at and the view's wrapping. The font's key is formed once per font.
        static QFont keyed_font;
        // The statics are shared by all delegates of this class and carry no lock, so this relies
        // on running in the GUI thread, as Qt views do.
        static QString font_key;
        // Comparing fonts avoids forming the key string for each cell. The empty key marks the
        // first call, when keyed_font has not yet been taken from a view.
        if (font_key.isEmpty() || !(option.font == keyed_font)) {
            keyed_font = option.font;
            font_key = option.font.key();
        }
        QString key = index.data(Qt::DisplayRole).toString();
        // The separator keeps neighbouring parts apart: without it, width 12 with features 3 and
        // width 1 with features 23 would both end in "123". The last mark is needed because the
        // section rows' bold comes from the model's FontRole and is not yet in option.font. If the
        // model ever returned more than one font, this mark would no longer tell them apart.
        key += QChar(0x1f) + font_key + QChar(0x1f) + QString::number(option.rect.width()) + QChar(0x1f) +
               QString::number(int(option.features)) + QChar(0x1f) +
               (index.data(Qt::FontRole).isValid() ? QLatin1Char('b') : QLatin1Char('-'));
        static QHash<QString, QSize> sizes;
        if (const auto it = sizes.constFind(key); it != sizes.constEnd()) return *it;
        // Reached only for a combination not measured yet; the base class does the real text
        // layout.
        const QSize size = RuleDelegate::sizeHint(option, index);
        // A bound that the table's few hundred cells at a handful of widths stay well under.
        if (sizes.size() > 20000) sizes.clear();
        // Stored after the possible clear, so the newest size survives it. Clearing costs only
        // fresh measuring, never a wrong size.
        sizes.insert(key, size);
        return size;
    }
};

QTextBrowser* make_text_page(QWidget* parent)
{
    auto* browser = new QTextBrowser(parent);
    browser->setReadOnly(true);
    // A clicked link must not load a target into the browser, which would replace the page's text;
    // pages are written once and would not come back by themselves.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setFrameShape(QFrame::NoFrame);  // ground and text from the stylesheet
    return browser;
}

// Gives the number shared by PAGES, the list and the stack, or -1 for an unknown key, which
// callers must test.
int page_index(const QString& key)
{
    for (int i = 0; i < PAGES.size(); ++i)
        if (PAGES[i].first == key) return i;
    return -1;
}

}  // namespace

QString curve_sentence(const QStringList& countries)
{
    QStringList labels;
    // A code without a label stands for itself, so a country newly sent by the server still shows.
    for (const QString& code : countries) labels.append(CURVE_LABELS.value(code, code));
    if (labels.isEmpty()) return QStringLiteral("YC country coverage loads from the server.");
    if (labels.size() == 1) return QStringLiteral("YC covers %1.").arg(labels.first());
    // The last label is taken off before the join. Labels A, B and C give "A, B" and C, so "YC
    // covers A, B and C."; with two, the join has one item and no comma.
    const QString last = labels.takeLast();
    return QStringLiteral("YC covers %1 and %2.").arg(labels.join(QStringLiteral(", ")), last);
}

// ---------------------------------------------------------------------------------------
// FunctionModel

const QStringList FunctionModel::COLUMNS = {QStringLiteral("Function"), QStringLiteral("Usage"),
                                             QStringLiteral("What it does")};

FunctionModel::FunctionModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset makes attached views drop their selection and current index, so a row has to be
// selected after this call, as refresh() does.
void FunctionModel::set_rows(const QList<HelpRow>& rows)
{
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

// Section rows keep their title in the same mnemonic field, so they are skipped; otherwise a title
// spelled like a function could be found in its place. The match is exact, so callers pass upper
// case where the mnemonics are.
std::optional<int> FunctionModel::row_of(const QString& mnemonic) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (!rows_[i].section && rows_[i].mnemonic == mnemonic) return i;
    return std::nullopt;
}

bool FunctionModel::is_section(int row) const
{
    // Any number may be asked about: a row outside the table is simply not a section.
    return row >= 0 && row < rows_.size() && rows_[row].section;
}

int FunctionModel::rowCount(const QModelIndex& parent) const
{
    // Qt asks for the children of cells too; a flat table has none, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FunctionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(COLUMNS.size());
}

QVariant FunctionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= COLUMNS.size()) return {};
    // Translated at each request and not when COLUMNS is built, because that static list is
    // initialised before a language can be relied on.
    return t(COLUMNS[section]);
}

QVariant FunctionModel::data(const QModelIndex& index, int role) const
{
    // Covers the invalid index and rows or columns past the end, so the lookups below need no
    // checks.
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= COLUMNS.size()) return {};
    const HelpRow& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        // A section puts its title in the first column and leaves the others blank.
        if (row.section) return index.column() == 0 ? row.mnemonic : QString();
        switch (index.column()) {
        case 0: return row.mnemonic;
        case 1: return row.usage;
        default: return row.text;
        }
    case Qt::ForegroundRole:
        // Amber marks whole section rows and the mnemonic column; an empty answer leaves the
        // view's own colour.
        if (row.section || index.column() == 0) return QColor(AMBER);
        return {};
    case Qt::FontRole:
        if (row.section) {
            // Only the weight is set; Qt's item delegates take the unset attributes from the
            // view's font, so sections keep its family and size.
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

// Sections stay enabled so they are not drawn greyed out, but cannot be selected, so
// selected_row() does not land on a title.
Qt::ItemFlags FunctionModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return Qt::NoItemFlags;
    if (rows_[index.row()].section) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---------------------------------------------------------------------------------------
// HelpPanel

HelpPanel::HelpPanel(ApiClient& api, const MnemonicRegistry& registry, QWidget* parent)
    : Panel(this, api, parent), registry_(registry)
{

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("helpTitle"));
    auto* hint = new ElidedLabel(QStringLiteral("HELP <page> · HELP <function>"), this);
    set_tone(hint, TONE_CAPTION);
    top->addWidget(title_, 1);
    top->addStretch();
    top->addWidget(hint);
    layout->addLayout(top);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    pages_ = new QListWidget(this);
    pages_->setFixedWidth(170);
    // Added in PAGES order, because the row number is used directly as the page number.
    for (const auto& page : PAGES) pages_->addItem(t(page.second));
    body->addWidget(pages_);

    // Every page is built in the stack it lives in: a styled widget moved to another parent is
    // styled again, with everything inside it.
    stack_ = new QStackedWidget(this);
    // The functions page: the table above the note.
    auto* functions = new QWidget(stack_);
    auto* functions_layout = new QVBoxLayout(functions);
    functions_layout->setContentsMargins(0, 0, 0, 0);
    functions_layout->setSpacing(4);
    model_ = new FunctionModel(this);
    table_ = new BoardView(functions);
    // The table fills the page and wraps its descriptions to the width it is given, so a
    // narrow dock still holds it; it is never pinned to its columns' natural width.
    table_->setProperty(NO_HUG, true);
    table_->setModel(model_);
    // The delegate belongs to the table, since setItemDelegate() does not take ownership.
    table_->setItemDelegate(new HelpCellDelegate(table_));
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(true);
    table_->verticalHeader()->hide();
    // Wrapped descriptions need taller rows as the width shrinks, so heights follow the contents.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The last column takes the width that is left instead of its natural one, which is what makes
    // the descriptions wrap.
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    functions_layout->addWidget(table_, 1);
    auto* note = new ElidedLabel(
        t(QStringLiteral("HOME browses these by destination — the table of contents to this index.    Functions "
                         "needing a symbol are typed as  SYMBOL FUNCTION  — e.g.  EQNR:OL DES")),
        functions);
    set_tone(note, TONE_CAPTION);
    functions_layout->addWidget(note);
    // From here the order of the addWidget() calls fixes the stack indexes: functions 0, command
    // 1, keys 2, markets 3, about 4. PAGES has to list them the same way.
    stack_->addWidget(functions);

    command_page_ = make_text_page(stack_);
    stack_->addWidget(command_page_);
    keys_page_ = make_text_page(stack_);
    stack_->addWidget(keys_page_);
    markets_page_ = make_text_page(stack_);
    stack_->addWidget(markets_page_);
    about_page_ = make_text_page(stack_);
    stack_->addWidget(about_page_);
    body->addWidget(stack_, 1);
    layout->addLayout(body, 1);

    connect(pages_, &QListWidget::currentRowChanged, this, [this](int row) { show_page(row); });
    pages_->setCurrentRow(0);
    // The list signals only a change of row, so the first page is also shown directly; doing it
    // twice is harmless because filling is guarded by flags.
    show_page(0);

    // The markets page is written when first shown or asked for, and again whenever the
    // metadata changes after that.
    connect(&api, &ApiClient::meta_changed, this, [this] {
        // Before the first fill nothing needs doing: the page reads the metadata current at that
        // time.
        if (markets_filled_) render_markets();
    });
}

// Walks the whole spec list once per category, so categories keep the order of CATEGORIES and
// functions keep their sorted order inside each. A function whose category is not in CATEGORIES
// gets no row.
QList<HelpRow> HelpPanel::build_rows() const
{
    const QList<FunctionSpec> specs = registry_.specs();  // sorted by mnemonic
    QList<HelpRow> rows;
    for (const QString& category : CATEGORIES) {
        bool titled = false;
        for (const FunctionSpec& spec : specs) {
            if (spec.category != category) continue;
            // The title is added with the first match, so a category without functions leaves no
            // empty heading.
            if (!titled) {
                rows.append(HelpRow::section_row(t(category)));
                titled = true;
            }
            QString usage = spec.usage;
            if (usage.isEmpty())
                usage = spec.needs_symbol ? QStringLiteral("SYMBOL ") + spec.mnemonic : spec.mnemonic;
            // The title stands in where a function has no description.
            const QString text = spec.description.isEmpty() ? t(spec.title) : t(spec.description);
            rows.append(HelpRow::function_row(spec.mnemonic, usage, text));
        }
    }
    rows.append(HelpRow::section_row(t(QStringLiteral("SHELL COMMANDS"))));
    for (const ShellCommandSpec& command : SHELL_COMMAND_SPECS)
        rows.append(HelpRow::function_row(command.mnemonic, command.usage, t(command.description)));
    return rows;
}

void HelpPanel::refresh()
{
    // Has to come first: it resets the selection, and row_of() below must count in the new rows.
    model_->set_rows(build_rows());

    // Only the first argument counts, and case and outer blanks do not: " keys " looks up "KEYS".
    const QString arg = args().isEmpty() ? QString() : args().first().trimmed().toUpper();
    const auto alias = PAGE_ALIASES.constFind(arg);
    // Page aliases are tried before functions, so a word that is both opens the page. The table's
    // selection is cleared, so no earlier function stays marked behind it.
    if (alias != PAGE_ALIASES.constEnd()) {
        select_page(alias.value());
        select_function_row(std::nullopt);
        return;
    }
    select_page(QStringLiteral("FUNCTIONS"));
    // A word that is neither a function nor a shell command still opens the index, with nothing
    // selected and scrolled to the top. A known function without a row ends the same way, since
    // row_of() then gives no value.
    if (!arg.isEmpty() && (registry_.get(arg) || SHELL_COMMANDS.contains(arg)))
        select_function_row(model_->row_of(arg));
    else
        select_function_row(std::nullopt);
}

QAbstractItemModel* HelpPanel::main_model() const
{
    // The function index is the answer whichever page is showing.
    return model_;
}

QString HelpPanel::current_page() const
{
    // Read from the stack, which is what the user sees, and not from the list's current row.
    const int index = stack_->currentIndex();
    return index >= 0 && index < PAGES.size() ? PAGES[index].first : QString();
}

std::optional<int> HelpPanel::selected_row() const
{
    // Single selection allows at most one row, so the first is the only one.
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().row();
}

void HelpPanel::select_page(const QString& key)
{
    const int index = page_index(key);
    // An unknown key leaves the present page and list row untouched.
    if (index < 0) return;
    pages_->setCurrentRow(index);
    // Called directly because setCurrentRow() signals nothing when the row is already current.
    show_page(index);
}

// Fills the page before returning it, so a caller gets its text even if it was never shown. Any
// other key, FUNCTIONS included, gives null, which _fill_text_page() ignores.
QTextBrowser* HelpPanel::text_page(const QString& key) const
{
    QTextBrowser* page = nullptr;
    if (key == QLatin1String("COMMAND")) page = command_page_;
    if (key == QLatin1String("KEYS")) page = keys_page_;
    if (key == QLatin1String("MARKETS")) page = markets_page_;
    if (key == QLatin1String("ABOUT")) page = about_page_;
    _fill_text_page(page);
    return page;
}

void HelpPanel::_fill_text_page(QTextBrowser* page) const
{
    // exchange() sets the flag and returns its old value: false the first time, so the text is
    // written, and true later, so it is not. The page is compared first, so the flag of a page
    // that was not asked for stays unset.
    if (page && page == command_page_ && !std::exchange(command_filled_, true)) page->setHtml(command_page_html());
    if (page && page == keys_page_ && !std::exchange(keys_filled_, true)) page->setHtml(keys_page_html());
    if (page && page == about_page_ && !std::exchange(about_filled_, true)) page->setHtml(about_page_html());
    // Setting this flag also opens the way for meta_changed, so a page first filled without
    // metadata is rewritten once some arrives.
    if (page && page == markets_page_ && !std::exchange(markets_filled_, true)) render_markets();
}

void HelpPanel::show_page(int index)
{
    // Also catches the -1 the list signals when it has no current row.
    if (index < 0 || index >= PAGES.size()) return;
    // The cast gives null for the functions page, which needs no filling. Text is written before
    // the switch, so the page does not appear empty.
    _fill_text_page(qobject_cast<QTextBrowser*>(stack_->widget(index)));
    stack_->setCurrentIndex(index);
    title_->setText(QStringLiteral("HELP — ") + t(PAGES[index].second));
}

void HelpPanel::select_function_row(std::optional<int> row)
{
    QItemSelectionModel* selection = table_->selectionModel();
    if (!row) {
        selection->clearSelection();
        // Clearing the selection leaves the current index where it was, so it is reset as well;
        // NoUpdate keeps this call from selecting anything.
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        table_->scrollToTop();
        return;
    }
    const QModelIndex index = model_->index(*row, 0);
    // The Rows flag selects the full width of the row. selectedRows() reports only rows selected
    // in full, so selected_row() and scroll_to_selection() depend on it.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scroll_to_selection();
    // Row heights follow the contents and settle once the view is laid out: scroll again then.
    QTimer::singleShot(0, this, &HelpPanel::scroll_to_selection);
}

void HelpPanel::scroll_to_selection()
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    // With nothing selected the scroll position is left alone.
    if (!rows.isEmpty()) table_->scrollTo(rows.first(), QAbstractItemView::PositionAtCenter);
}

void HelpPanel::showEvent(QShowEvent* event)
{
    Panel::showEvent(event);
    // A row chosen while the panel was hidden was scrolled to before the final layout. The zero
    // timer runs once control returns to the event loop, and is dropped if the panel is destroyed
    // first.
    QTimer::singleShot(0, this, &HelpPanel::scroll_to_selection);
}

void HelpPanel::render_markets() const
{
    // Rewrites the whole page from the metadata held now; markets_page_html() copes with null, so
    // it may run before any has loaded.
    markets_page_->setHtml(markets_page_html(api().meta()));
}

}  // namespace functions::shell
