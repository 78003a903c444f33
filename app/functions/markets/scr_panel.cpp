/*
 * Screens listed names by numeric clauses the user stacks up, and shows the matching rows with
 * field statistics, sector counts and a ribbon. refresh() loads the field list, which fills both
 * field combos and the kinds_ map used to format metrics; a clause cannot be added before that,
 * since it needs a selected field. run_screen() posts the clauses, and accept_answer() passes the
 * answer to the three models and the ribbon. clauses_ is shared by the chips, the ribbon and the
 * request, so add_clause() and remove_clause() both rebuild the chips and the ribbon after
 * changing it.
 */
#include "functions/markets/scr_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "core/palette.h"
#include "widgets/status_placement.h"
#include "widgets/blocks.h"
#include "widgets/in_place.h"
#include "core/formatters.h"
#include "widgets/panel_frame.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"

namespace functions::markets {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString RIGHT = QStringLiteral("right");
const QString MARKET_CAP = QStringLiteral("market_cap");
// Heading for fields that arrive without a group, so that they still land under a family in the
// combos.
const QString DEFAULT_FAMILY = QStringLiteral("fields");
// Must equal the number of columns identity_specs() returns: data() subtracts it from the column
// number to index fields_, so a column added there without raising this would shift the metrics.
constexpr int IDENTITY_COLUMNS = 5;
constexpr int FIELD_ROLE = Qt::UserRole + 1;
// The narrowest the results board gets before it scrolls sideways.
constexpr int BOARD_FLOOR = 320;
// The rail's width beside the board: its field statistics whole.
constexpr int RAIL_FLOOR = 280;
constexpr int BODY_SPACING = 16;
// The panel's side margins around the body.
constexpr int SIDE_MARGINS = 16;
// Position of "exch" in identity_specs(). It is the column given up in a narrow panel, because the
// ticker cell already prints the exchange after the colon.
constexpr int EXCHANGE_COLUMN = 2;

QVariant muted(const QVariant&) { return MUTED; }

ColumnSpecs identity_specs()
{
    return {ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
            ColumnSpec{QStringLiteral("name"), QStringLiteral("Name")},
            ColumnSpec{.key = QStringLiteral("exch"), .title = QStringLiteral("Exch"), .foreground = muted},
            ColumnSpec{.key = QStringLiteral("sector"), .title = QStringLiteral("Sector"), .foreground = muted},
            ColumnSpec{.key = QStringLiteral("industry"), .title = QStringLiteral("Industry"), .foreground = muted,
                       .fence = true}};
}

// A field the map does not know is formatted as a ratio, so an answer that names a field outside
// the loaded list still prints.
QString kind_in(const QHash<QString, QString>& kinds, const QString& field)
{
    return kinds.value(field, QStringLiteral("ratio"));
}

// The printed value in the C printf family's general form with six significant digits.
QString general_number(double v) { return QString::asprintf("%g", v); }

}  // namespace

// Pairs the label shown in the operator combo with the code sent to the server. The combo keeps
// the code as item data, a clause stores that code, and chip_labels() looks the label up again, so
// a new operator needs an entry here and nowhere else in the panel. The list is built on the first
// call and lives until exit, which keeps the returned reference valid.
const QList<std::pair<QString, QString>>& SCREEN_OPS()
{
    static const QList<std::pair<QString, QString>> ops{
        {QStringLiteral(">"), QStringLiteral("gt")},  {QStringLiteral(">="), QStringLiteral("gte")},
        {QStringLiteral("<"), QStringLiteral("lt")},  {QStringLiteral("<="), QStringLiteral("lte")},
        {QStringLiteral("="), QStringLiteral("eq")},  {QStringLiteral("!="), QStringLiteral("ne")}};
    return ops;
}

// ---------------------------------------------------------------------------------------
// ScrModel

ScrModel::ScrModel(QObject* parent) : QAbstractTableModel(parent), specs_(identity_specs()) {}

QString ScrModel::kind_of(const QString& field) const { return kind_in(kinds_, field); }

// Replaces columns and rows together inside one model reset, because the number of metric columns
// changes with the answer. The kinds are stored with the rows, so a field list loaded later
// affects the formatting of this board only when the next result is set. The reset also sets off
// the panel's column fitting.
void ScrModel::set_results(const QStringList& fields, const QHash<QString, QString>& kinds, const QList<ScreenRow>& rows)
{
    beginResetModel();
    fields_ = fields;
    kinds_ = kinds;
    rows_ = rows;
    specs_ = identity_specs();
    // Metric column i sits at IDENTITY_COLUMNS + i. With two fields there are seven columns, and
    // column 6 shows fields_[1].
    for (const QString& f : fields_) specs_.push_back(ColumnSpec{.key = f, .title = metric_header(f), .align = RIGHT});
    endResetModel();
}

// Gives "ticker:exchange" for a row, the same text as its first cell, and nothing for a row number
// outside the board, so callers may pass -1.
std::optional<QString> ScrModel::row_symbol(int row) const
{
    if (row < 0 || row >= rows_.size()) return std::nullopt;
    return QStringLiteral("%1:%2").arg(rows_[row].ticker, rows_[row].exchange);
}

// The model is a flat table: a valid parent is a cell, and cells have no children, hence zero rows
// and columns beneath one.
int ScrModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int ScrModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(specs_.size()); }

QVariant ScrModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= specs_.size()) return {};
    if (role == Qt::DisplayRole) return specs_[section].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((specs_[section].is_right() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

// Serves the printed text under DisplayRole and the raw number under UserRole, so that a reader of
// the cell can work with the unrounded value. For the five identity columns both roles give the
// same text. Alignment and colour are answered first because they depend on the column alone.
QVariant ScrModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= specs_.size()) return {};
    const ScreenRow& r = rows_[index.row()];
    const int c = index.column();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((c >= IDENTITY_COLUMNS ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    if (role == Qt::ForegroundRole) return c >= 2 && c < IDENTITY_COLUMNS ? QVariant(QColor(MUTED)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::UserRole) return {};
    switch (c) {
    case 0: return QStringLiteral("%1:%2").arg(r.ticker, r.exchange);
    case 1: return r.name;
    case 2: return r.exchange;
    case 3: return r.sector.value_or(MISSING_TEXT);
    case 4: return r.industry.value_or(MISSING_TEXT);
    default: break;
    }
    const QString& field = fields_[c - IDENTITY_COLUMNS];
    // A row without values skips the lookup and is treated like a row that lacks this field.
    // UserRole then yields an invalid variant rather than zero, which keeps a missing metric
    // distinct from a real 0.
    const std::optional<double> v = r.has_values ? r.value(field) : std::nullopt;
    if (role == Qt::UserRole) return v ? QVariant(*v) : QVariant();
    return fmt_metric(field, kind_of(field), v);
}

// ---------------------------------------------------------------------------------------
// Field combos, statistics

void populate_field_combo(QComboBox* combo, const FieldFamilies& families)
{
    // Clearing also drops the current selection, so a caller that wants to keep it must read it
    // first and set it again afterwards, as accept_fields() does.
    combo->clear();
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    for (const auto& [family, names] : families) {
        // A separator counts as an item of its own. It is added before each family but the first,
        // so the heading that follows is always the last item, at count() - 1.
        if (combo->count() > 0) combo->insertSeparator(combo->count());
        combo->addItem(QStringLiteral("\u2014 %1 \u2014").arg(family));
        // Headings are switched off through the item flags, which needs the standard item model a
        // combo has by default. With another model they would stay selectable, but combo_field()
        // would still read them as no field because they carry no data.
        if (model)
            if (QStandardItem* heading = model->item(combo->count() - 1))
                heading->setFlags(heading->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        // The name is stored as item data as well as label: combo_field() reads the data, and
        // findData() uses it to restore a selection.
        for (const QString& name : names) combo->addItem(name, name);
    }
}

// Returns nothing when the combo is empty or stands on an item without data, such as a family
// heading. Callers must therefore handle "no field" even after the list has loaded.
std::optional<QString> combo_field(const QComboBox* combo)
{
    const QVariant field = combo->currentData();
    if (!field.isValid() || field.toString().isEmpty()) return std::nullopt;
    return field.toString();
}

// Takes the list by value because it sorts it, leaving the caller's order alone. An odd count
// gives the middle value, so 10, 1, 2 gives 2; an even count gives the mean of the two middle
// ones, so 10, 1, 4, 2 sorts to 1, 2, 4, 10 and gives 3. An empty list has no median.
std::optional<double> median_of(QList<double> values)
{
    if (values.isEmpty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Makes one row per field of the answer, in the answer's order. Missing values are left out rather
// than counted as zero: 3, 1, a gap and 8 give min 1, median 3 and max 8. A field with no value in
// any row keeps its line, with all three figures passed to the formatter as absent.
BoardEntries scr_field_stats(const ScreenResult& result, const QHash<QString, QString>& kinds)
{
    BoardEntries out;
    for (const QString& field : result.fields) {
        QList<double> values;
        for (const ScreenRow& r : result.results)
            if (const std::optional<double> v = r.value(field)) values << *v;
        const QString kind = kind_in(kinds, field);
        std::optional<double> low, high;
        if (!values.isEmpty()) {
            low = *std::min_element(values.cbegin(), values.cend());
            high = *std::max_element(values.cbegin(), values.cend());
        }
        out.push_back(BoardRow{{QStringLiteral("field"), metric_header(field)},
                               {QStringLiteral("min"), fmt_metric(field, kind, low)},
                               {QStringLiteral("median"), fmt_metric(field, kind, median_of(values))},
                               {QStringLiteral("max"), fmt_metric(field, kind, high)}});
    }
    return out;
}

BoardEntries scr_sector_counts(const ScreenResult& result)
{
    // The ordered map hands the sectors over sorted by name, and the stable sort by count keeps
    // that order among equals: Energy 2, Banks 2 and Tech 5 come out as Tech, Banks, Energy. A
    // plain sort or a hash map would let ties change places. Rows without a sector are counted
    // together under the missing-value text.
    std::map<QString, int> counts;
    for (const ScreenRow& r : result.results) ++counts[r.sector.value_or(MISSING_TEXT)];
    QList<std::pair<QString, int>> ordered(counts.begin(), counts.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    BoardEntries out;
    for (const auto& [label, n] : ordered) out.push_back(BoardRow{{QStringLiteral("sector"), label}, {QStringLiteral("n"), n}});
    return out;
}

// ---------------------------------------------------------------------------------------
// ScrPanel

const QString ScrPanel::FOOTNOTE = QStringList{
    QStringLiteral("the field list holds two families and they are not interchangeable: fundamental fields come from "
                   "the accounts and exist only for names whose fundamentals have been normalized, technical fields "
                   "come from stored prices and exist for every name that has traded this month"),
    QStringLiteral("technical fields are split-adjusted price returns — dividends are not folded in — and each is blank "
                   "unless its whole window is covered, so a listing younger than a year has no 52-week high at all "
                   "rather than the high of the months it has"),
    QStringLiteral("vs 52w Hi is 0.00% exactly when a name closed at its 52-week closing high, which is the screen "
                   "BRDT's new-high list runs"),
    QStringLiteral("MA× age is blank unless the 50/200 pair crossed inside the last 60 sessions, so it screens for a "
                   "recent cross and never for an old one"),
    QStringLiteral("returns anchor on the calendar (1M = against the last close ~30 days ago) while moving averages, "
                   "RSI, vol and ADV count sessions"),
    QStringLiteral("every value is USD, converted server-side, so a cross-market screen ranks sanely — the raw "
                   "reporting currency is on the name's own DES"),
    QStringLiteral("the universe is last night's metric snapshot, and the ribbon's as-of date is when it was taken, not "
                   "today — a technical row is stamped with the name's own last close, so a mixed screen shows a range"),
    QStringLiteral("a clause chip removes itself with its ×, and removing one does not re-run the screen: press run"),
    QStringLiteral("\"at limit\" in the ribbon means the result was truncated rather than exhausted, so raise the limit "
                   "before reading the tail"),
    QStringLiteral("results are primary listings only, which is why a dual-listed name appears once"),
    QStringLiteral("the Field stats block measures the rows on screen, never the universe"),
    QStringLiteral("double-click a row to open its DES"),
    QStringLiteral("Ctrl+E exports the board")}
                                       .join(SEP);

// Builds the widgets and their connections; the two field combos stay empty until accept_fields()
// fills them from the answer to refresh().
ScrPanel::ScrPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("SCR — Screener"));
    // Pins the title to its natural width, so that a crowded toolbar takes space from other
    // controls before it cuts the title.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());

    const auto field_combo = [] {
        auto* box = new QComboBox;
        box->setMinimumWidth(110);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The tooltip names the selection (a long field name may be cut in a narrow dock).
        connect(box, &QComboBox::currentTextChanged, box, [box](const QString& text) { box->setToolTip(text); });
        return box;
    };
    field_box_ = field_combo();
    field_box_->setObjectName(QStringLiteral("field_box"));
    sort_box_ = field_combo();
    sort_box_->setObjectName(QStringLiteral("sort_box"));
    op_box_ = new QComboBox;
    op_box_->setObjectName(QStringLiteral("op_box"));
    // The wire code travels as item data, and add_clause() copies it into the clause unchanged.
    for (const auto& [label, wire_code] : SCREEN_OPS()) op_box_->addItem(label, wire_code);
    value_edit_ = new QLineEdit;
    value_edit_->setObjectName(QStringLiteral("value_edit"));
    value_edit_->setPlaceholderText(QStringLiteral("0.15"));
    value_edit_->setMaximumWidth(110);
    add_button_ = new QPushButton(QStringLiteral("+ filter"));
    add_button_->setObjectName(QStringLiteral("add_button"));
    add_button_->setMinimumWidth(add_button_->sizeHint().width());
    exchanges_edit_ = new QLineEdit;
    exchanges_edit_->setObjectName(QStringLiteral("exchanges_edit"));
    exchanges_edit_->setPlaceholderText(QStringLiteral("US,OL"));
    exchanges_edit_->setMaximumWidth(120);
    direction_box_ = new QComboBox;
    direction_box_->setObjectName(QStringLiteral("direction_box"));
    // The first entry is the initial choice, so a screen sorts descending by default. run_screen()
    // compares the shown text with "desc", which means that renaming the label would turn that
    // comparison false and make each run ascending.
    direction_box_->addItems({QStringLiteral("desc"), QStringLiteral("asc")});
    limit_box_ = new QSpinBox;
    limit_box_->setObjectName(QStringLiteral("limit_box"));
    limit_box_->setRange(1, 500);
    limit_box_->setValue(50);
    run_button_ = new QPushButton(QStringLiteral("run \u25b6"));
    run_button_->setObjectName(QStringLiteral("run_button"));
    run_button_->setMinimumWidth(run_button_->sizeHint().width());

    frame_.toolbar->addWidget(field_box_);
    frame_.toolbar->addWidget(op_box_);
    frame_.toolbar->addWidget(value_edit_);
    frame_.toolbar->addWidget(add_button_);

    // The screen's scope and order on a row of their own under the toolbar, so that a
    // half-width dock holds every control whole.
    // The row wraps in a narrow dock, each caption staying with its controls.
    QHBoxLayout* controls = wrapping_row(8);
    // Puts a caption and its controls into one host widget, so the wrapping row moves them as a
    // unit and never leaves a caption at the end of a line without its control.
    const auto group = [this](const QString& caption, const QList<QWidget*>& widgets) {
        auto* host = new QWidget(this);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(toolbar_caption(caption));
        for (QWidget* w : widgets) row->addWidget(w);
        return host;
    };
    controls->addWidget(group(QStringLiteral("exch"), {exchanges_edit_}));
    controls->addWidget(group(QStringLiteral("sort"), {sort_box_, direction_box_}));
    controls->addWidget(group(QStringLiteral("limit"), {limit_box_, run_button_}));
    controls->addStretch(1);
    // Under the toolbar row and above the ribbon, which is shown from its first rendering on.
    frame_.ribbon()->hide();
    // Its as-of cell holds a date range: the cells wrap before they cut it.
    frame_.ribbon()->set_min_cell_chars(23);
    frame_.outer->insertLayout(0, controls);

    chip_bar_ = new QWidget;
    chip_bar_->setObjectName(QStringLiteral("scrChipBar"));
    chip_bar_->setAttribute(Qt::WA_StyledBackground, true);
    chip_layout_ = new QHBoxLayout(chip_bar_);
    chip_layout_->setContentsMargins(6, 4, 6, 4);
    chip_layout_->setSpacing(6);
    // The stretch stays last in the bar: rebuild_chips() inserts chip i at index i, ahead of it,
    // which packs the chips to the left.
    chip_layout_->addStretch(1);
    chip_bar_->hide();
    frame_.outer->addWidget(chip_bar_);

    model_ = new ScrModel(this);
    model_->setObjectName(QStringLiteral("board_model"));
    // Every board is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    // The board widens up to its columns and stays anchored left; a narrow dock scrolls it.
    auto* board_host = new QWidget(this);
    auto* board_row = new QHBoxLayout(board_host);
    board_row->setContentsMargins(0, 0, 0, 0);
    frame_.add_board(board_host, 1);
    board_view_ = make_table_view(model_, {.export_panel = this, .parent = board_host});
    board_view_->setObjectName(QStringLiteral("board_view"));
    hug_sideways(board_view_, BOARD_FLOOR);
    board_row->addWidget(board_view_, 1);
    board_row->addStretch(0);

    // These column keys repeat the ones scr_field_stats() writes into its rows; the two lists have
    // to change together. The same goes for the sector board and scr_sector_counts().
    stats_model_ = new BoardModel({ColumnSpec{QStringLiteral("field"), QStringLiteral("Field")},
                                   ColumnSpec{.key = QStringLiteral("min"), .title = QStringLiteral("Min"), .align = RIGHT},
                                   ColumnSpec{.key = QStringLiteral("median"), .title = QStringLiteral("Median"), .align = RIGHT},
                                   ColumnSpec{.key = QStringLiteral("max"), .title = QStringLiteral("Max"), .align = RIGHT}},
                                  this);
    stats_model_->setObjectName(QStringLiteral("stats_model"));
    sector_model_ = new BoardModel({ColumnSpec{QStringLiteral("sector"), QStringLiteral("Sector")},
                                    ColumnSpec{.key = QStringLiteral("n"), .title = QStringLiteral("N"), .align = RIGHT}},
                                   this);
    sector_model_->setObjectName(QStringLiteral("sector_model"));
    // The rail joins its area empty and its blocks are made in it: a filled rail handed over
    // would be measured (and so styled) before the panel's requests go out.
    QVBoxLayout* rail_layout = rail_column(frame_.add_rail_area());
    QWidget* rail = rail_layout->parentWidget();
    const auto rail_board = [&](const QString& title, BoardModel* model) {
        return section_box(title, rail, [&](QWidget* box) {
            return make_table_view(model, {.export_panel = this, .fit_height = true, .parent = box});
        });
    };
    rail_layout->addWidget(rail_board(QStringLiteral("Field stats"), stats_model_));
    rail_layout->addWidget(rail_board(QStringLiteral("By sector"), sector_model_));
    rail_layout->addStretch(1);
    // Too narrow for the board beside a readable rail, the rail goes under the board.
    frame_.fold_below(BOARD_FLOOR + BODY_SPACING + RAIL_FLOOR, {2, 1});
    status_ = end_panel(frame_, FOOTNOTE);
    keep_status_whole(this, frame_.outer, frame_.toolbar, status_);

    // A reset shows every column again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // The column is shown first so that the fitting starts from a known state: in a wide panel
        // it then returns at once, and in a narrow one it hides the column again and refits the
        // widths to the new results.
        board_view_->setColumnHidden(EXCHANGE_COLUMN, false);
        fit_identity_columns();
    });
    connect(add_button_, &QPushButton::clicked, this, [this] { add_clause(); });
    connect(value_edit_, &QLineEdit::returnPressed, this, [this] { add_clause(); });
    connect(run_button_, &QPushButton::clicked, this, [this] { run_screen(); });
    // The clicked row number is used directly as an index into the model's rows, which holds as
    // long as the view shows them in model order. A row for which no command can be formed is
    // ignored.
    connect(board_view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || index.row() >= model_->rows().size()) return;
        const ScreenRow& r = model_->rows()[index.row()];
        if (const auto command = format_command(r.ticker, r.exchange, QStringLiteral("DES"))) emit command_requested(*command);
    });
}

void ScrPanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    fit_identity_columns();
}

// Hides the exchange column when the panel cannot hold board and rail side by side. The threshold
// is 16 + 320 + 16 + 280 = 632 pixels, built from the same constants as the fold of the rail: at
// 631 the column is hidden, at 632 it is shown.
void ScrPanel::fit_identity_columns()
{
    const bool narrow = width() < SIDE_MARGINS + BOARD_FLOOR + BODY_SPACING + RAIL_FLOOR;
    // When the column is already in the wanted state nothing is done, so a drag of the dock edge
    // refits the widths only on crossing the threshold rather than on each resize event.
    if (board_view_->isColumnHidden(EXCHANGE_COLUMN) == narrow) return;
    board_view_->setColumnHidden(EXCHANGE_COLUMN, narrow);
    if (const HugOperation hug = hug_columns(board_view_)) hug();
}

QLabel* ScrPanel::status_label() const { return status_; }

// Falls back to market cap while the combo is empty or stands on a heading, so a request and the
// ribbon have a sort field at any time.
QString ScrPanel::sort_field() const { return combo_field(sort_box_).value_or(MARKET_CAP); }

QStringList ScrPanel::chip_labels() const
{
    QStringList out;
    for (const ScreenClause& c : clauses_) {
        // Starts from the stored code and replaces it by its label when one matches: "gte" becomes
        // ">=", and a code outside the table would be shown as it is.
        QString label = c.op;
        for (const auto& [text, wire_code] : SCREEN_OPS())
            if (wire_code == c.op) label = text;
        // The value is printed with six significant digits, so 0.15 reads "0.15" but 1234567 reads
        // "1.23457e+06". The clause keeps the full number, and that is what the request sends.
        out << QStringLiteral("%1 %2 %3").arg(c.field, label, general_number(c.value));
    }
    return out;
}

// Reloads the field list alone. Clauses, the last answer and the boards stay as they are, and no
// screen is run.
void ScrPanel::refresh()
{
    show_status(QStringLiteral("loading fields…"));
    api().get(
        *this, QStringLiteral("/v1/screener/fields"), {},
        [this](const Json& a) {
            const QList<ScreenerField> fields = read_screener_fields(a);
            // An answer without a single readable field is reported as an error, and the combos
            // keep their previous content instead of being emptied.
            if (fields.isEmpty()) return show_status(QStringLiteral("malformed field list"), true);
            accept_fields(fields);
        },
        [this](const ApiError& e) { on_api_error(e); });
}

// Rebuilds the kind map and the families from the list, then refills both combos without losing
// the user's choice. Families and their fields keep the order of first appearance: a in X, b in Y
// and c in X give X with a, c and Y with b.
void ScrPanel::accept_fields(const QList<ScreenerField>& fields)
{
    kinds_.clear();
    families_.clear();
    for (const ScreenerField& f : fields) {
        // A repeated name is skipped and its first entry wins, so a field appears once in the
        // combos and has one kind.
        if (kinds_.contains(f.name)) continue;
        kinds_.insert(f.name, f.kind);
        const QString family = f.group.isEmpty() ? DEFAULT_FAMILY : f.group;
        auto it = std::find_if(families_.begin(), families_.end(), [&](const auto& e) { return e.first == family; });
        if (it == families_.end()) {
            families_.push_back({family, {}});
            // Appending may move the list's storage and invalidate the iterator, so it is taken
            // afresh from the end.
            it = families_.end() - 1;
        }
        it->second << f.name;
    }
    // Both selections have to be read before the combos are refilled, because refilling clears
    // them.
    const std::optional<QString> field = combo_field(field_box_);
    const std::optional<QString> sort = combo_field(sort_box_);
    {
        // With signals blocked, the tooltip handler does not run for each intermediate item while
        // the combos are cleared and filled. It does not run for the final selection either, which
        // is why both tooltips are set by hand after this block.
        const QSignalBlocker a(field_box_), b(sort_box_);
        populate_field_combo(field_box_, families_);
        populate_field_combo(sort_box_, families_);
        if (field && kinds_.contains(*field)) field_box_->setCurrentIndex(field_box_->findData(*field));
        // An earlier sort choice survives if the new list still has that field; otherwise the sort
        // goes to market cap, provided the list offers it.
        if (sort && kinds_.contains(*sort)) sort_box_->setCurrentIndex(sort_box_->findData(*sort));
        else if (kinds_.contains(MARKET_CAP)) sort_box_->setCurrentIndex(sort_box_->findData(MARKET_CAP));
    }
    field_box_->setToolTip(field_box_->currentText());
    sort_box_->setToolTip(sort_box_->currentText());
    render_ribbon();
    QStringList bands;
    // Builds the per-family counts of the status line. Eight fields in family X and four in Y read
    // "12 fields (8 X · 4 Y) · values in USD", where the total counts distinct names.
    for (const auto& [family, names] : families_) bands << QStringLiteral("%1 %2").arg(names.size()).arg(family);
    show_status(QStringLiteral("%1 fields (%2) · values in USD").arg(kinds_.size()).arg(bands.join(SEP)));
}

// Adds a clause from the toolbar without running the screen. A missing field, text that is not a
// number, and an infinite or NaN value are all refused with the same message, and the typed text
// then stays for correction; it is cleared only after success.
void ScrPanel::add_clause()
{
    const std::optional<QString> field = combo_field(field_box_);
    const std::optional<double> value = to_float(value_edit_->text().trimmed());
    if (!field || !value || !std::isfinite(*value)) {
        show_status(QStringLiteral("enter a numeric value"), true);
        return;
    }
    clauses_.push_back({*field, op_box_->currentData().toString(), *value});
    value_edit_->clear();
    rebuild_chips();
    render_ribbon();
}

// The position is an index into clauses_ as of the last chip rebuild. Rebuilding afterwards is
// required and not just cosmetic: with three chips, removing number 1 turns clause 2 into clause
// 1, and the old buttons would still carry the old numbers.
void ScrPanel::remove_clause(int position)
{
    if (position < 0 || position >= clauses_.size()) return;
    clauses_.removeAt(position);
    rebuild_chips();
    render_ribbon();
}

void ScrPanel::rebuild_chips()
{
    // The old chips leave the bar at once, so none paints or answers a click any more.
    for (QWidget* chip : std::as_const(chips_)) {
        chip_layout_->removeWidget(chip);
        chip->hide();
        chip->setParent(nullptr);
        // Deletion waits for the event loop because this method can run inside the click of a
        // chip's own remove button; deleting the chip here would destroy the button while it is
        // still emitting.
        chip->deleteLater();
    }
    chips_.clear();
    const QStringList labels = chip_labels();
    for (int i = 0; i < labels.size(); ++i) {
        auto* chip = new QWidget;
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* label = new QLabel(labels[i]);
        label->setObjectName(QStringLiteral("scrChip"));
        auto* remove = new QPushButton(QStringLiteral("\u00d7"));
        remove->setObjectName(QStringLiteral("scrChipRemove"));
        remove->setToolTip(QStringLiteral("remove this filter"));
        remove->setCursor(Qt::PointingHandCursor);
        row->addWidget(label);
        row->addWidget(remove);
        // The index is captured by value and matches the clause only until the list changes, so
        // each change has to pass through this method.
        connect(remove, &QPushButton::clicked, this, [this, i] { remove_clause(i); });
        chip_layout_->insertWidget(i, chip);
        chips_ << chip;
    }
    chip_bar_->setVisible(!clauses_.isEmpty());
}

void ScrPanel::run_screen()
{
    if (clauses_.isEmpty()) {
        show_status(QStringLiteral("add at least one filter"), true);
        return;
    }
    ScreenRequest request;
    request.filters = clauses_;
    // Splits on commas, trims, uppercases and drops empty pieces: " us, ol,," gives US and OL. A
    // blank edit leaves the list empty, which the ribbon shows as "all".
    for (const QString& piece : exchanges_edit_->text().split(QLatin1Char(',')))
        if (const QString code = piece.trimmed().toUpper(); !code.isEmpty()) request.exchanges << code;
    request.sort_field = sort_field();
    request.desc = direction_box_->currentText() == QLatin1String("desc");
    request.limit = limit_box_->value();
    show_status(QStringLiteral("running…"));
    // Running keeps the generation (the field list stays), but only the latest run renders:
    // an older run's answer or failure that arrives late is dropped.
    const int run = ++run_;
    api().post(
        *this, QStringLiteral("/v1/screener"), screen_request_json(request),
        [this, run](const Json& a) {
            if (run != run_) return;
            if (!screen_result_readable(a)) return show_status(QStringLiteral("malformed screen result"), true);
            accept_answer(read_screen_result(a));
        },
        [this, run](const ApiError& e) {
            if (run == run_) on_api_error(e);
        });
}

// Stores the answer first, since the statistics, the sector counts and the ribbon are then
// computed from the stored copy. It is kept because the ribbon is drawn again when clauses change,
// long after the answer arrived.
void ScrPanel::accept_answer(ScreenResult answer)
{
    answer_ = std::move(answer);
    model_->set_results(answer_->fields, kinds_, answer_->results);
    stats_model_->set_rows(scr_field_stats(*answer_, kinds_));
    sector_model_->set_rows(scr_sector_counts(*answer_));
    render_ribbon();
    show_status(QStringLiteral("%1 results · USD · primary listings").arg(answer_->results.size()));
}

// Clauses, exchanges, sort and limit are read from the controls as they stand, the other figures
// from the last answer. Before the first answer those figures show the missing-value text.
StatItems ScrPanel::ribbon_items() const
{
    StatItems items;
    const QString sort = sort_field();
    const QString sort_kind = kind_in(kinds_, sort);
    const QList<ScreenRow>* rows = answer_ ? &answer_->results : nullptr;
    QString matched = MISSING_TEXT;
    if (rows) {
        matched = QString::number(rows->size());
        // A full result is marked: 50 rows with the limit at 50 read "50 · at limit", while 37
        // rows read just "37".
        if (rows->size() >= limit_box_->value()) matched += QStringLiteral(" · at limit");
    }
    items.push_back({QStringLiteral("matched"), matched});
    items.push_back({QStringLiteral("clauses"), clauses_.isEmpty() ? QStringLiteral("none") : QString::number(clauses_.size())});
    const QString exchanges = exchanges_edit_->text().trimmed().toUpper();
    items.push_back({QStringLiteral("exchanges"), exchanges.isEmpty() ? QStringLiteral("all") : exchanges});
    items.push_back({QStringLiteral("sort"), QStringLiteral("%1 %2").arg(metric_header(sort), direction_box_->currentText())});
    items.push_back({QStringLiteral("limit"), QString::number(limit_box_->value())});
    QStringList dates;
    QSet<QString> sectors;
    QList<double> sort_values;
    if (rows)
        for (const ScreenRow& r : *rows) {
            if (!r.asof.isEmpty() && !dates.contains(r.asof)) dates << r.asof;
            sectors.insert(r.sector.value_or(MISSING_TEXT));
            if (const std::optional<double> v = r.value(sort)) sort_values << *v;
        }
    // The dates are distinct strings and sorted as text, so the range runs from earliest to latest
    // only for a format that puts the year first. A single date is shown alone, several as first
    // and last.
    std::sort(dates.begin(), dates.end());
    QString asof = MISSING_TEXT;
    if (dates.size() == 1) asof = dates.front();
    else if (dates.size() > 1) asof = QStringLiteral("%1 \u2192 %2").arg(dates.front(), dates.back());
    items.push_back({QStringLiteral("as of"), asof});
    items.push_back({QStringLiteral("sectors"), sectors.isEmpty() ? MISSING_TEXT : QString::number(sectors.size())});
    items.push_back({QStringLiteral("median %1").arg(metric_header(sort)), fmt_metric(sort, sort_kind, median_of(sort_values))});
    // Takes the first row in the order the server returned, without comparing values here; an
    // empty result keeps the missing-value text.
    QString top = MISSING_TEXT;
    if (rows && !rows->isEmpty())
        top = QStringLiteral("%1 %2").arg(rows->front().ticker, fmt_metric(sort, sort_kind, rows->front().value(sort)));
    items.push_back({QStringLiteral("top"), top});
    return items;
}

void ScrPanel::render_ribbon()
{
    frame_.set_stats(ribbon_items());
    // The constructor hides the ribbon, so it first appears here, once it has cells to show.
    frame_.ribbon()->show();
}

}  // namespace functions::markets
