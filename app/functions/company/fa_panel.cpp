/*
 * Shows a security's statements by period, its value drivers, its latest derived metrics and the
 * analyst consensus, from four requests that refresh() sends together and that may land in any
 * order. Statements and driver history meet in FaModel::set_periods(), which joins them on the
 * period end; drivers that arrive first wait in drivers_ until the statements are there. The
 * derived metrics and the estimates fill the rail on their own, and the ribbon is redrawn from
 * whatever has arrived so far. failed_ is raised by part_failed() and cleared by refresh(), so
 * that a later arrival does not write over an error. Changing the period or the tax choice loads
 * everything again.
 */
#include "functions/company/fa_panel.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "functions/company/answer_checks.h"
#include "core/palette.h"
#include "widgets/combo_sizing.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::company {
namespace {

const QString FOOTNOTE = QStringLiteral(
    "statement figures are in the reporting currency's millions, except per-share and share-count rows, which are "
    "unscaled \u2014 the ribbon names the currency \u00b7 a negative value reads red \u00b7 a row that is empty "
    "across every loaded period is hidden, because a bank has no inventory and that is noise rather than data; an "
    "all-empty statement is still shown, since the backfill may simply not have reached this name yet \u00b7 TTM is "
    "built per the security's own reporting profile \u2014 a SEMI filer is FY + H1 \u2212 prior H1, never a sum of "
    "four quarters \u00b7 the value drivers are the WACC build-up for each period and move with the tax toggle; the "
    "statement facts of course do not, and the quarterly ones are annualized where the ribbon says so \u00b7 "
    "consensus is the provider's analyst panel, not our estimate \u00b7 Ctrl+E exports the statements");

// The key is what the period's value() is asked for; the label is only for display.
struct Concept {
    const char* key;
    const char* label;
};

// The title becomes a band row above the section's concepts.
struct Section {
    const char* title;
    QList<Concept> concepts;
};

// The order here is the order of rows on the board. Titles and labels are read with fromLatin1(),
// so they must stay plain ASCII, unlike the driver labels, which go through fromUtf8(). The keys
// eps_actual, shares_outstanding and shares_outstanding_bs are also named in FaModel::text_at(),
// which formats them without the scaling to millions; renaming one here means renaming it there.
const QList<Section>& SECTIONS()
{
    static const QList<Section> ALL = {
        {"INCOME STATEMENT",
         {{"revenue", "Revenue"},
          {"cost_of_revenue", "Cost of revenue"},
          {"gross_profit", "Gross profit"},
          {"rnd_expense", "R&D expense"},
          {"sga_expense", "SG&A expense"},
          {"operating_expenses", "Operating expenses"},
          {"operating_income", "Operating income"},
          {"ebit", "EBIT"},
          {"ebitda", "EBITDA"},
          {"dep_amort", "Depreciation & amort"},
          {"interest_expense", "Interest expense"},
          {"interest_income", "Interest income"},
          {"pretax_income", "Pretax income"},
          {"tax_expense", "Tax expense"},
          {"net_income", "Net income"},
          {"net_income_common", "Net income (common)"},
          {"minority_interest_pl", "Minority interest"},
          {"nonrecurring_items", "Nonrecurring items"}}},
        {"BALANCE SHEET",
         {{"total_assets", "Total assets"},
          {"current_assets", "Current assets"},
          {"cash_equivalents", "Cash & equivalents"},
          {"short_term_investments", "Short-term investments"},
          {"receivables", "Receivables"},
          {"inventory", "Inventory"},
          {"ppe_net", "PP&E net"},
          {"goodwill", "Goodwill"},
          {"intangibles", "Intangibles"},
          {"lt_investments", "LT investments"},
          {"current_liabilities", "Current liabilities"},
          {"accounts_payable", "Accounts payable"},
          {"short_term_debt", "Short-term debt"},
          {"long_term_debt", "Long-term debt"},
          {"capital_leases", "Capital leases"},
          {"deferred_revenue", "Deferred revenue"},
          {"total_liabilities", "Total liabilities"},
          {"total_equity", "Total equity"},
          {"minority_interest_bs", "Minority interest"},
          {"retained_earnings", "Retained earnings"},
          {"net_debt_reported", "Net debt (reported)"},
          {"invested_capital_reported", "Invested capital (rep.)"}}},
        {"CASH FLOW",
         {{"cfo", "Cash from operations"},
          {"capex", "Capex"},
          {"cfi", "Cash from investing"},
          {"cff", "Cash from financing"},
          {"dividends_paid", "Dividends paid"},
          {"net_borrowings", "Net borrowings"},
          {"stock_issuance_net", "Stock issuance net"},
          {"depreciation_cf", "Depreciation (CF)"},
          {"change_in_nwc", "Change in NWC"},
          {"fcf_reported", "FCF (reported)"}}},
        {"SUPPLEMENTAL",
         {{"shares_outstanding", "Shares outstanding"},
          {"shares_outstanding_bs", "Shares (balance sheet)"},
          {"eps_actual", "EPS actual"}}},
    };
    return ALL;
}

// Chooses the format in FaModel::text_at(): Money in millions like the statements, Pct as a
// percentage, Num as a plain figure with two decimals.
enum class DriverKind { Money, Pct, Num };

struct Driver {
    const char* key;
    const char* label;
    DriverKind kind;
};

// The drivers shown period by period under the statements. A driver that no loaded driver period
// holds gets no row.
constexpr Driver VALUE_DRIVER_ROWS[] = {
    {"nopat", "NOPAT", DriverKind::Money},
    {"nibd", "NIBD (net debt)", DriverKind::Money},
    {"invested_capital", "Invested capital", DriverKind::Money},
    {"roic", "ROIC", DriverKind::Pct},
    {"tax_rate", "Tax rate", DriverKind::Pct},
    {"beta", "Beta", DriverKind::Num},
    {"rf", "Risk-free (10Y)", DriverKind::Pct},
    {"cost_of_equity", "Cost of equity", DriverKind::Pct},
    {"cost_of_debt_at", "Cost of debt (a.t.)", DriverKind::Pct},
    {"wacc", "WACC", DriverKind::Pct},
    {"roic_wacc_spread", "ROIC \u2212 WACC", DriverKind::Pct},
};

// The rail's formats differ from the board's: money is abbreviated here rather than scaled to
// millions, since a block of single figures has no common unit to keep to.
enum class DerivedFormat { Abbrev, Pct, Ratio };

struct Derived {
    const char* key;
    const char* label;
    DerivedFormat format;
};

// Rows of the derived block, read from the latest metrics answer. Several keys, such as roic and
// wacc, also stand in VALUE_DRIVER_ROWS, but those come from the metrics history, one value for
// each period. The length of this array also sets how many rows the constructor gives the block.
constexpr Derived DERIVED_ROWS[] = {
    {"nopat_ttm", "NOPAT TTM", DerivedFormat::Abbrev},
    {"tax_rate_used", "Tax rate used", DerivedFormat::Pct},
    {"roic", "ROIC", DerivedFormat::Pct},
    {"invested_capital", "Invested capital", DerivedFormat::Abbrev},
    {"net_debt", "Net debt", DerivedFormat::Abbrev},
    {"ebitda_ttm", "EBITDA TTM", DerivedFormat::Abbrev},
    {"fcf_ttm", "FCF TTM", DerivedFormat::Abbrev},
    {"fcff_ttm", "FCFF TTM", DerivedFormat::Abbrev},
    {"ev_ebitda", "EV/EBITDA", DerivedFormat::Ratio},
    {"pe_ttm", "P/E TTM", DerivedFormat::Ratio},
    {"wacc", "WACC", DerivedFormat::Pct},
    {"roic_wacc_spread", "ROIC \u2212 WACC", DerivedFormat::Pct},
};

// Must be no smaller than the number of entries on_estimates() can add, which is five: target,
// rating, panel, forward P/E and date.
constexpr int ANALYST_ROWS = 6;
constexpr int RAIL_SPACING = 12;
constexpr int MIN_BOARD_WIDTH = 240;
constexpr int MIN_RAIL_WIDTH = 260;
// Below this panel width size_rail() stacks the two key-value blocks and caps the rail at
// NARROW_RAIL_SHARE of the width, but not under MIN_RAIL_WIDTH.
constexpr int NARROW_WIDTH = 1100;
constexpr double NARROW_RAIL_SHARE = 0.4;

const char* const DRIVERS_BAND = "VALUE DRIVERS";

// The keys must match the cells on_estimates() writes, or a column stays blank.
ColumnSpecs estimate_columns()
{
    const CellFormatter price = [](const QVariant& v) { return fmt_price(v); };
    const CellFormatter integer = [](const QVariant& v) { return fmt_int(v); };
    const CellFormatter abbrev = [](const QVariant& v) { return fmt_abbrev(v); };
    return {
        ColumnSpec{QStringLiteral("horizon"), QStringLiteral("Horizon")},
        ColumnSpec{QStringLiteral("period_end"), QStringLiteral("Period")},
        ColumnSpec{.key = QStringLiteral("eps_avg"), .title = QStringLiteral("EPS"), .align = QStringLiteral("right"), .formatter = price},
        ColumnSpec{.key = QStringLiteral("eps_low"), .title = QStringLiteral("Low"), .align = QStringLiteral("right"), .formatter = price},
        ColumnSpec{.key = QStringLiteral("eps_high"), .title = QStringLiteral("High"), .align = QStringLiteral("right"), .formatter = price},
        ColumnSpec{.key = QStringLiteral("eps_analysts"), .title = QStringLiteral("N"), .align = QStringLiteral("right"), .formatter = integer},
        ColumnSpec{.key = QStringLiteral("revenue_avg"), .title = QStringLiteral("Revenue"), .align = QStringLiteral("right"), .formatter = abbrev},
        ColumnSpec{.key = QStringLiteral("revenue_analysts"), .title = QStringLiteral("N rev"), .align = QStringLiteral("right"), .formatter = integer},
    };
}

// An absent figure becomes an invalid QVariant, so that it is not mistaken for a zero.
QVariant number_cell(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

// ---------------------------------------------------------------------------------------------

FaModel::FaModel(QObject* parent) : QAbstractTableModel(parent) {}

// Rebuilds the whole table inside one model reset: headers, then rows, then the driver lookup and
// its rows, then the cell texts. The cells come last because value_at() reads periods_ and
// drivers_. Both lists may be empty; without periods there is nothing to show but the label
// column.
void FaModel::set_periods(const QList<FundamentalsPeriod>& periods, const QList<MetricsPeriod>& driver_periods)
{
    beginResetModel();
    periods_ = periods;
    rows_.clear();
    // The empty first header belongs to the label column, so that a header's index equals its
    // column number.
    headers_ = {QString()};
    for (const FundamentalsPeriod& p : periods) {
        // Gives two lines, such as "FY 2024" over "2024-12-31". A missing fiscal period shows as
        // "?", and trimming drops the blank left behind when the year is missing too.
        const QString first = ((p.fiscal_period.isEmpty() ? QStringLiteral("?") : p.fiscal_period) +
                               QLatin1Char(' ') + p.fiscal_year).trimmed();
        headers_ << first + QLatin1Char('\n') + p.period_end;
    }
    for (const Section& s : SECTIONS()) {
        QList<Row> concepts;
        for (const Concept& c : s.concepts) {
            const QString key = QString::fromLatin1(c.key);
            // Keeps a concept if at least one period holds a value for it. The test is for
            // presence, not for size, so a reported zero keeps its row.
            const bool held = std::any_of(periods.begin(), periods.end(),
                                          [&](const FundamentalsPeriod& p) { return p.value(key).has_value(); });
            if (held) concepts.push_back({Kind::Concept, key, QString::fromLatin1(c.label)});
        }
        if (concepts.isEmpty()) continue;
        rows_.push_back({Kind::Band, QString(), QString::fromLatin1(s.title)});
        rows_.append(concepts);
    }
    drivers_.clear();
    // Keyed by period end, so the driver answer need not have the same order or the same number of
    // periods as the statements. If two entries share an end date, the later one replaces the
    // earlier.
    for (const MetricsPeriod& d : driver_periods) drivers_.insert(d.period_end, d.values);
    // The drivers add rows, not columns: the columns come from the statements, so without
    // statement periods there is nowhere to put them.
    if (!drivers_.isEmpty() && !periods.isEmpty()) {
        QList<Row> drivers;
        for (const Driver& d : VALUE_DRIVER_ROWS) {
            const QString key = QString::fromLatin1(d.key);
            const bool held = std::any_of(driver_periods.begin(), driver_periods.end(),
                                          [&](const MetricsPeriod& p) { return p.value(key).has_value(); });
            if (held) drivers.push_back({Kind::Driver, key, QString::fromUtf8(d.label)});
        }
        if (!drivers.isEmpty()) {
            rows_.push_back({Kind::Band, QString(), QString::fromLatin1(DRIVERS_BAND)});
            rows_.append(drivers);
        }
    }
    // Every cell is formatted once here: the width pass and the painting read them often.
    cells_.clear();
    // cells_ runs parallel to rows_. A band gets an empty list instead of being skipped, because
    // data() uses the same row number for both.
    cells_.reserve(rows_.size());
    for (const Row& row : rows_) {
        QList<Cell> cells;
        if (row.kind != Kind::Band) {
            cells.reserve(periods_.size());
            for (int p = 0; p < periods_.size(); ++p) {
                const std::optional<double> v = value_at(row, p);
                cells.push_back({text_at(row, v), v});
            }
        }
        cells_.push_back(std::move(cells));
    }
    // Views read the model again as soon as the reset ends, so the cells have to be complete by
    // now.
    endResetModel();
}

// A row outside the table is answered with false, so a caller need not check the range first.
bool FaModel::is_section(int row) const
{
    return row >= 0 && row < rows_.size() && rows_[row].kind == Kind::Band;
}

// Zero under a valid parent, as Qt expects of a table, where cells have no children.
int FaModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// The label column plus one for each period, so period p stands in column p + 1.
int FaModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1 + int(periods_.size()); }

// Headers over figures are aligned right like the cells below them; the label column stays left.
QVariant FaModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
    if (role == Qt::DisplayRole) return headers_[section];
    if (role == Qt::TextAlignmentRole)
        return section > 0 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// A concept is read by position, since the columns are the statement periods themselves. A driver
// is looked up by the end date of that column's period, and a period the driver answer does not
// cover gives no value.
std::optional<double> FaModel::value_at(const Row& row, int period) const
{
    if (period < 0 || period >= periods_.size()) return std::nullopt;
    if (row.kind == Kind::Concept) return periods_[period].value(row.key);
    if (row.kind == Kind::Driver) {
        const auto it = drivers_.constFind(periods_[period].period_end);
        if (it == drivers_.constEnd()) return std::nullopt;
        return it->value(row.key);
    }
    return std::nullopt;
}

// Formats a cell that may have no value; the formatter then receives the empty optional. Among the
// concepts EPS takes two decimals and the two share counts are abbreviated, because scaling them
// to millions would misstate them; the rest are shown in millions.
QString FaModel::text_at(const Row& row, std::optional<double> v) const
{
    if (row.kind == Kind::Concept) {
        if (row.key == QLatin1String("eps_actual")) return fmt_number(v, 2);
        if (row.key == QLatin1String("shares_outstanding") || row.key == QLatin1String("shares_outstanding_bs"))
            return fmt_abbrev(v);
        return fmt_millions(v);
    }
    // Driver rows alone get this far: concepts have returned above, and set_periods() asks for no
    // text for a band.
    for (const Driver& d : VALUE_DRIVER_ROWS) {
        if (row.key != QLatin1String(d.key)) continue;
        switch (d.kind) {
        case DriverKind::Money: return fmt_millions(v);
        case DriverKind::Pct: return fmt_pct(v);
        case DriverKind::Num: return fmt_number(v, 2);
        }
    }
    return MISSING_TEXT;
}

QVariant FaModel::data(const QModelIndex& index, int role) const
{
    // The column test uses > and not >= because of the label column: with four periods, columns 0
    // to 4 are valid.
    if (!index.isValid() || index.row() >= rows_.size() || index.column() > periods_.size()) return {};
    const Row& row = rows_[index.row()];
    const int column = index.column();
    // A band has colour and background in all its columns but text in the first alone, so it reads
    // as one bar across the table. It must be handled before the cell lookup below, because its
    // cell list is empty.
    if (row.kind == Kind::Band) {
        switch (role) {
        case Qt::DisplayRole: return column == 0 ? row.label : QString();
        case Qt::ForegroundRole: return QColor(AMBER);
        case Qt::BackgroundRole: return QColor(SECTION_BG);
        default: return {};
        }
    }
    if (column == 0) {
        switch (role) {
        // The two spaces set the row in under its band.
        case Qt::DisplayRole: return QStringLiteral("  ") + row.label;
        case Qt::ForegroundRole: return QColor(DIM_TEXT);
        case Qt::TextAlignmentRole: return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
        }
    }
    // Shifts past the label column, which has no entry in cells_.
    const Cell& cell = cells_[index.row()][column - 1];
    const std::optional<double>& v = cell.value;
    switch (role) {
    case Qt::DisplayRole: return cell.text;
    // Hands out the unrounded number behind the text, or an invalid QVariant when there is none.
    case Qt::UserRole: return number_cell(v);
    case Qt::TextAlignmentRole: return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Red is for values below zero; a zero and a missing value both stay white.
    case Qt::ForegroundRole: return QColor(v && *v < 0.0 ? DOWN_RED : WHITE);
    default: return {};
    }
}

// ---------------------------------------------------------------------------------------------

FaPanel::FaPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QString::fromLatin1(FUNCTION));
    title_ = frame.title;

    auto caption = [](const QString& text) {
        auto* l = new QLabel(text);
        set_tone(l, TONE_DIM);
        return l;
    };
    auto combo = [this](const QStringList& items) {
        auto* box = new QComboBox(this);
        box->addItems(items);
        adjust_to_contents(box);
        return box;
    };
    frame.toolbar->addWidget(caption(QStringLiteral("period")));
    // These texts are sent to the server as they stand, as the period parameter, and draw_ribbon()
    // shows them too. Rewording an entry changes the request.
    period_ = combo({QStringLiteral("annual"), QStringLiteral("quarterly"), QStringLiteral("ttm")});
    period_->setObjectName(QStringLiteral("period_box"));
    frame.toolbar->addWidget(period_);
    frame.toolbar->addSpacing(8);
    frame.toolbar->addWidget(caption(QStringLiteral("tax")));
    // As with the period, the text itself is the request parameter.
    tax_ = combo({QStringLiteral("effective"), QStringLiteral("cash"), QStringLiteral("marginal")});
    tax_->setObjectName(QStringLiteral("tax_box"));
    frame.toolbar->addWidget(tax_);

    ribbon_ = frame.ribbon();
    // Stays hidden until draw_ribbon() has something to put in it.
    ribbon_->hide();

    model_ = new FaModel(this);
    model_->setObjectName(QStringLiteral("model"));
    // Made in the panel, as is every block of the rail in the widget it stays in: a table
    // moved after its first measure is styled again, whole.
    board_ = make_table_view(model_, {.export_panel = this, .parent = this});
    board_->setObjectName(QStringLiteral("board"));
    // The dock's sweep leaves it alone: it takes the room the stretch below gives it, up to
    // its columns, and scrolls sideways under MIN_BOARD_WIDTH.
    hug_sideways(board_, MIN_BOARD_WIDTH);
    // Nearly all of the slack goes to the board until it reaches its columns' width; what is
    // left stands after the rail.
    frame.add_board(board_, 1000);

    auto* rail = new QScrollArea(this);
    rail->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the scroll area's width when there is room; when size_rail() makes the
    // rail narrower than its blocks need, the sideways scroll bar takes over.
    rail->setWidgetResizable(true);
    rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rail_ = rail;
    frame.add_side(rail, 0);
    frame.body()->addStretch(1);
    auto* rail_body = new QWidget;
    rail->setWidget(rail_body);
    // Has to follow setWidget(), because QScrollArea turns the fill on for the widget it is given.
    rail_body->setAutoFillBackground(false);
    auto* rail_layout = new QVBoxLayout(rail_body);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(RAIL_SPACING);
    // The two key-value blocks side by side; one over the other in a narrow dock.
    auto* pair = new QWidget(rail_body);
    // Maximum in height keeps the pair no taller than its blocks, so that spare height goes to the
    // stretch at the end of the rail.
    pair->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    rail_layout->addWidget(pair);
    // A plain QBoxLayout rather than a QHBoxLayout, because size_rail() switches its direction at
    // run time.
    pair_ = new QBoxLayout(QBoxLayout::LeftToRight, pair);
    pair_->setContentsMargins(0, 0, 0, 0);
    pair_->setSpacing(16);

    // kv_box() gives the box and its value rows. The box goes into the layout, and the rows are
    // kept for fill_kv() when the metrics arrive.
    auto [derived_box, derived_rows] = kv_box(QStringLiteral("Derived \u2014 value drivers"), int(std::size(DERIVED_ROWS)));
    derived_box_ = derived_box;
    derived_box_->setObjectName(QStringLiteral("derived_box"));
    derived_rows_ = derived_rows;
    auto [analyst_box, analyst_rows] = kv_box(QStringLiteral("Analyst"), ANALYST_ROWS);
    analyst_box_ = analyst_box;
    analyst_box_->setObjectName(QStringLiteral("analyst_box"));
    analyst_rows_ = analyst_rows;
    pair_->addWidget(derived_box_, 0, Qt::AlignTop | Qt::AlignLeft);
    pair_->addWidget(analyst_box_, 0, Qt::AlignTop | Qt::AlignLeft);
    pair_->addStretch(1);

    QWidget* consensus_row = block_row({});
    rail_layout->addWidget(consensus_row);
    rail_layout->addStretch(1);
    consensus_box_ = new SectionBox(QStringLiteral("Consensus"), nullptr, consensus_row);
    consensus_box_->setObjectName(QStringLiteral("consensus_box"));
    // The cast relies on block_row() laying its row out with a QHBoxLayout. Index 0 puts the box
    // in front of whatever that row already contains.
    static_cast<QHBoxLayout*>(consensus_row->layout())->insertWidget(0, consensus_box_, 0);
    consensus_ = new BoardModel(estimate_columns(), this);
    consensus_->setObjectName(QStringLiteral("consensus_model"));
    consensus_box_->set_content(
        make_table_view(consensus_, {.export_panel = this, .fit_height = true, .parent = consensus_box_}), true);
    // A first fit for the still empty blocks; on_derived() and on_estimates() ask for another once
    // they have filled them.
    fit_rail();

    status_ = end_panel(frame, FOOTNOTE);

    // Connected once the combos are filled, so that building the panel does not ask for a load.
    connect(period_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(tax_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
}

QLabel* FaPanel::status_label() const { return status_; }

QAbstractItemModel* FaPanel::main_model() const { return model_; }


void FaPanel::fit_rail()
{
    // After the blocks' tables have hugged their new rows (their re-hug is queued too); once
    // for all the answers that land together.
    if (rail_fit_queued_) return;
    rail_fit_queued_ = true;
    // A timer of zero runs when control is back in the event loop. If the metrics and the
    // estimates are both handled before that, the second call finds the flag set and size_rail()
    // runs once. Passing the panel as context cancels the call if the panel is destroyed first.
    QTimer::singleShot(0, this, [this] {
        rail_fit_queued_ = false;
        size_rail();
    });
}

void FaPanel::size_rail()
{
    // A narrow dock stacks the rail's blocks and gives the rail at most a share of the width
    // (it then scrolls sideways), so that the statements keep the larger part.
    const bool narrow = width() < NARROW_WIDTH;
    // The direction must be set before the body is measured, since stacked blocks need less width
    // than blocks side by side.
    pair_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    QWidget* body = rail_->widget();
    body->adjustSize();
    // Adds the vertical scroll bar's width, so that its appearance does not take room from the
    // blocks and force a sideways scroll.
    const int content = body->sizeHint().width() + rail_->verticalScrollBar()->sizeHint().width();
    // For a panel 1000 wide the cap is 400; for one 600 wide the share would be 240, so
    // MIN_RAIL_WIDTH raises it to 260. From NARROW_WIDTH upwards the cap is the content itself.
    // The rail is never made wider than its content, so blocks needing 300 under a cap of 400 get
    // 300.
    const int cap = narrow ? std::max(MIN_RAIL_WIDTH, int(width() * NARROW_RAIL_SHARE)) : content;
    rail_->setFixedWidth(std::min(content, cap));
}

// The rail's fit depends on the width alone, so a change of height is ignored. It is sized at once
// rather than queued, because no table has new rows to wait for.
void FaPanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    if (event->oldSize().width() != event->size().width()) size_rail();
}

// Clears the results of the last load, then sends four independent requests. The tables keep their
// old rows until the new answers land; what is cleared is the data from which they are redrawn.
void FaPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("FA needs a symbol"), true);
        return;
    }
    title_->setText(security_->symbol().trimmed() + QStringLiteral(" FA"));
    // Set again after the text changes, since the width needed depends on the symbol.
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading\u2026"));
    // Everything the handlers test is reset before the first request goes out. Otherwise
    // on_drivers() would find the old statements still set and draw them beside the new drivers.
    failed_ = false;
    statements_.reset();
    drivers_.reset();
    drivers_content_ = false;
    metrics_.reset();

    const QString base = QStringLiteral("/v1/securities/%1").arg(*security_->id());
    const QString period = period_->currentText();
    const QString tax = tax_->currentText();
    api().get(*this, base + QStringLiteral("/fundamentals"), {{QStringLiteral("period"), period}},
              [this](const Json& a) { on_statements(a); },
              [this](const ApiError& e) { part_failed(QStringLiteral("statements"), e.text()); });
    // A failure here is not reported: the statements stand without the driver band, and the ribbon
    // shows a dash for the drivers.
    api().get(*this, base + QStringLiteral("/metrics/history"),
              {{QStringLiteral("period"), period}, {QStringLiteral("tax"), tax}},
              [this](const Json& a) { on_drivers(a); }, [](const ApiError&) {});
    // The tax choice is sent but not the period, because this answer is the latest snapshot and
    // not a series.
    api().get(*this, base + QStringLiteral("/metrics"), {{QStringLiteral("tax"), tax}},
              [this](const Json& a) { on_derived(a); },
              [this](const ApiError& e) { part_failed(QStringLiteral("metrics"), e.text()); });
    // The consensus is an extra, so its failure leaves the status line to the statements.
    api().get(*this, base + QStringLiteral("/estimates"), [this](const Json& a) { on_estimates(a); },
              [](const ApiError&) {});
}

// Raises failed_ so that write_statements_status() leaves the message alone when other parts
// arrive later. If two parts fail, the later message is the one shown.
void FaPanel::part_failed(const QString& part, const QString& error)
{
    failed_ = true;
    show_status(part + QStringLiteral(": ") + error, true);
}

// Checks a local copy before storing it. A malformed answer therefore leaves statements_ empty, as
// refresh() made it, and on_drivers() will not draw on it.
void FaPanel::on_statements(const Json& answer)
{
    FundamentalsHistory statements = read_fundamentals(answer);
    if (!statements_readable(statements)) {
        part_failed(QStringLiteral("statements"), QStringLiteral("malformed answer"));
        return;
    }
    statements_ = std::move(statements);
    // Also picks up the drivers if their answer came first.
    render_board();
}

void FaPanel::on_drivers(const Json& answer)
{
    drivers_ = read_metrics_history(answer);
    // Records whether the answer carried anything at all: an empty object, an empty array and null
    // count as nothing. draw_ribbon() needs this to tell "as reported" from a dash.
    drivers_content_ = (answer.is_object() || answer.is_array()) ? !answer.empty() : !answer.is_null();
    // The factor as served: a whole 4 prints as 4, a decimal 4.0 as 4.0.
    factor_text_ = wire::text_or_number(answer, "factor").value_or(QStringLiteral("?"));
    // Without statements there are no columns to join to, so the drivers wait in drivers_ and
    // on_statements() draws them.
    if (statements_) render_board();
}

// Runs once for the statements and again if the drivers come after them, rebuilding the table from
// what is held at the time. A part that has not arrived counts as an empty list.
void FaPanel::render_board()
{
    const QList<FundamentalsPeriod> periods = statements_ ? statements_->periods : QList<FundamentalsPeriod>{};
    const QList<MetricsPeriod> drivers = drivers_ ? drivers_->periods : QList<MetricsPeriod>{};
    model_->set_periods(periods, drivers);
    draw_ribbon();
    write_statements_status();
}

void FaPanel::write_statements_status()
{
    // A failure of this load stays on the status line until the next load.
    if (failed_) return;
    // An answer that is well formed but has no periods is shown in the error tone, yet it does not
    // raise failed_, since nothing went wrong with the load.
    if (!statements_ || statements_->periods.isEmpty()) {
        show_status(QStringLiteral("no normalized fundamentals for this security (yet)"), true);
        return;
    }
    // The currency and the component count are taken from the first period of the answer and stand
    // for the whole table.
    const FundamentalsPeriod& newest = statements_->periods.front();
    QString text = QStringLiteral("%1 period(s) \u00b7 figures in %2 millions")
                       .arg(statements_->periods.size())
                       .arg(newest.currency.isEmpty() ? QStringLiteral("?") : newest.currency);
    // Tests the period named in the answer, not the combo. The line may then read "5 period(s) ·
    // figures in EUR millions · TTM per SEMI profile (3 component period(s))"; the last part is
    // left out when the count is zero.
    if (statements_->period == QLatin1String("ttm")) {
        text += QStringLiteral(" \u00b7 TTM per %1 profile")
                    .arg(statements_->reporting_profile.isEmpty() ? QStringLiteral("?") : statements_->reporting_profile);
        if (newest.component_count > 0) text += QStringLiteral(" (%1 component period(s))").arg(newest.component_count);
    }
    if (drivers_ && drivers_->annualized)
        text += QStringLiteral(" \u00b7 drivers annualized \u00d7%1").arg(factor_text_);
    show_status(text);
}

// Formats one figure of the latest metrics by the format its row asks for. No metrics, an absent
// metric and a key outside DERIVED_ROWS all end in the missing mark or in a formatter given an
// empty value.
QString FaPanel::derived_value(const QString& key) const
{
    std::optional<double> v = metrics_ ? metrics_->metric(key) : std::nullopt;
    // Infinity and NaN count as absent, so that a ratio over zero does not appear as a number.
    if (v && !std::isfinite(*v)) v.reset();
    for (const Derived& d : DERIVED_ROWS) {
        if (key != QLatin1String(d.key)) continue;
        switch (d.format) {
        case DerivedFormat::Abbrev: return fmt_abbrev(v);
        case DerivedFormat::Pct: return fmt_pct(v);
        case DerivedFormat::Ratio: return fmt_ratio(v);
        }
    }
    return MISSING_TEXT;
}

void FaPanel::on_derived(const Json& answer)
{
    MetricsSnapshot metrics = read_metrics(answer);
    if (!metrics_readable(metrics, answer)) {
        part_failed(QStringLiteral("metrics"), QStringLiteral("malformed answer"));
        return;
    }
    // Stored before the loop below, because derived_value() reads metrics_.
    metrics_ = std::move(metrics);
    KvEntries entries;
    for (const Derived& d : DERIVED_ROWS)
        entries.push_back({QString::fromUtf8(d.label), derived_value(QString::fromLatin1(d.key))});
    fill_kv(derived_rows_, entries);
    // The ribbon's "ttm end" comes from this answer. Redrawing is possible whether or not the
    // statements have arrived, as absent parts show a dash.
    draw_ribbon();
    fit_rail();
}

// Fills the consensus table, one row for each horizon, and the analyst block, then refits the
// rail, whose width depends on both. There is no check for a malformed answer: one that yields no
// horizons and no analyst data hides the two blocks.
void FaPanel::on_estimates(const Json& answer)
{
    const EstimatesPayload p = read_estimates(answer);
    BoardEntries rows;
    for (const auto& [code, h] : p.horizons) {
        BoardRow row{{QStringLiteral("horizon"), code}, {QStringLiteral("period_end"), h.period_end}};
        // Copies the figures under their own names, so these have to agree with the column keys in
        // estimate_columns(). A figure the horizon lacks becomes a blank cell.
        for (const char* key : {"eps_avg", "eps_low", "eps_high", "eps_analysts", "revenue_avg", "revenue_analysts"})
            row.set(QString::fromLatin1(key), number_cell(h.value(QString::fromLatin1(key))));
        rows.push_back(row);
    }
    consensus_->set_rows(rows);
    consensus_box_->setVisible(!rows.isEmpty());

    KvEntries entries;
    if (p.analyst) {
        const AnalystSnapshot& a = *p.analyst;
        // has() tests whether the answer carries the field, which is not the same as having a
        // value. A rating that is present but empty still gets its row, with the missing mark,
        // while an absent one gets none. A rating of 4.2 prints as 4.2/5.
        if (a.has(QStringLiteral("target_price"))) entries.push_back({QStringLiteral("Target"), fmt_price(a.target_price)});
        if (a.has(QStringLiteral("rating"))) {
            entries.push_back({QStringLiteral("Rating"), a.rating ? fmt_number(a.rating, 1) + QStringLiteral("/5") : MISSING_TEXT});
            entries.push_back({QStringLiteral("Panel"), a.counts_text()});
        }
        if (a.has(QStringLiteral("forward_pe"))) entries.push_back({QStringLiteral("Forward P/E"), fmt_ratio(a.forward_pe)});
        if (!a.asof.isEmpty()) entries.push_back({QStringLiteral("As of"), a.asof});
    }
    // Shown before it is filled: a block shown in a shown panel lays the panel out at once,
    // cheaply while its rows are still blank.
    analyst_box_->setVisible(!entries.isEmpty());
    fill_kv(analyst_rows_, entries);
    // The blocks may have changed in width or visibility, so the rail has to be measured again.
    fit_rail();
}

// Rebuilds all the items from the current state, so it can be called after any arrival. Parts not
// there yet show a dash.
void FaPanel::draw_ribbon()
{
    const QString dash = MISSING_TEXT;
    const QList<FundamentalsPeriod> periods = statements_ ? statements_->periods : QList<FundamentalsPeriod>{};
    QString newest = dash, oldest = dash, currency = dash;
    if (!periods.isEmpty()) {
        QStringList ends;
        for (const FundamentalsPeriod& p : periods) ends << p.period_end;
        // The end dates are compared as text, which agrees with the order in time as long as they
        // are written year first. Taking the extremes means that the order of the periods does not
        // matter here.
        newest = *std::max_element(ends.begin(), ends.end());
        oldest = *std::min_element(ends.begin(), ends.end());
        const QString c = periods.front().currency;
        currency = (c.isEmpty() ? QStringLiteral("?") : c) + QStringLiteral(" mn");
    }
    QString drivers = dash;
    // An annualized history takes precedence and names its factor. Otherwise an answer with
    // content reads "as reported", and a missing or empty one leaves the dash.
    if (drivers_ && drivers_->annualized)
        drivers = QStringLiteral("annualized \u00d7%1").arg(factor_text_);
    else if (drivers_ && drivers_content_)
        drivers = QStringLiteral("as reported");
    auto or_dash = [&](const QString& t) { return t.isEmpty() ? dash : t; };
    ribbon_->set_items({
        {QStringLiteral("symbol"), or_dash(security_ ? security_->symbol() : QString())},
        {QStringLiteral("period"), period_->currentText()},
        {QStringLiteral("periods"), periods.isEmpty() ? dash : QString::number(periods.size())},
        {QStringLiteral("currency"), currency},
        {QStringLiteral("newest"), or_dash(newest)},
        {QStringLiteral("oldest"), or_dash(oldest)},
        {QStringLiteral("profile"), or_dash(statements_ ? statements_->reporting_profile : QString())},
        {QStringLiteral("tax"), tax_->currentText()},
        {QStringLiteral("drivers"), drivers},
        {QStringLiteral("ttm end"), or_dash(metrics_ ? metrics_->ttm_end : QString())},
    });
    ribbon_->show();
}

}  // namespace functions::company
