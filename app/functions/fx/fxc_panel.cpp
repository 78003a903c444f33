/*
 * Loads the cross-rate matrix and the dollar rail as two separate requests and shows them as a
 * grid, a rail table, a movers table and a ribbon of headline figures. refresh() starts both; each
 * readable answer stores its part and calls render(), which rebuilds the rail, the movers and the
 * ribbon from whatever has arrived, so the answers may come in either order. The grid is filled
 * straight from the matrix answer, while both side tables are drawn from rail_rows_. A failed rail
 * leaves the matrix in place and reports in its own note.
 */
#include "functions/fx/fxc_panel.h"

#include <nlohmann/json.hpp>

#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "functions/fx/fxc_matrix.h"
#include "widgets/blocks.h"
#include "widgets/export.h"
#include "widgets/in_place.h"
#include "widgets/panel_frame.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"

namespace functions::fx {
namespace {

const QString MATRIX_PATH = QStringLiteral("/v1/fx/matrix");
const QString RETURNS_PATH = QStringLiteral("/v1/fx/returns");
const QString SEP = QStringLiteral(" \u00b7 ");
// Zero-based position of the spark column in rail_columns(). Reordering that list means changing
// this too, or the sparkline delegate lands on another column.
constexpr int RAIL_SPARK_COLUMN = 4;
// Below this the rail goes under the grid.
constexpr int FOLD_WIDTH = 900;

const QString FOOTNOTE = QStringLiteral(
    "\u25b2 \u25bc = the day-over-day direction of that leg; the rate itself stays in the plain text colour, because a "
    "tint over a 4-decimal number is a number you cannot read \u00b7 rates are ECB reference rates for one complete "
    "publication day, crossed via EUR \u2014 a cell is a quotient of two published legs, not a traded cross \u00b7 the "
    "rails are quoted against %1 \u00b7 double-click a cell for the pair's FX panel \u00b7 Ctrl+E exports the matrix "
    "with its row labels");

QString spot_text(const QVariant& v) { return fmt_spot(v); }
QString move_text(const QVariant& v) { return fmt_signed_pct_direct(v); }
QString spark_text(const QVariant& v) { return fmt_spark(v); }

ColumnSpecs rail_columns()
{
    const QString right = QStringLiteral("right");
    // The "%1D" title of the 1d column is literal text, a percentage over one day. The spark
    // column passes the same string through arg(), where %1 is a placeholder, and becomes "24D".
    return {
        ColumnSpec{QStringLiteral("pair"), QStringLiteral("Pair")},
        ColumnSpec{.key = QStringLiteral("spot"), .title = QStringLiteral("Rate"), .align = right, .formatter = spot_text},
        ColumnSpec{.key = QStringLiteral("1d"), .title = QStringLiteral("%1D"), .align = right, .formatter = move_text, .updown = true},
        ColumnSpec{.key = QStringLiteral("ytd"), .title = QStringLiteral("%YTD"), .align = right, .formatter = move_text, .updown = true},
        ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("%1D").arg(FxcPanel::SPARK_DAYS), .formatter = spark_text},
    };
}

ColumnSpecs mover_columns()
{
    return {
        ColumnSpec{QStringLiteral("pair"), QStringLiteral("Pair")},
        ColumnSpec{.key = QStringLiteral("1d"), .title = QStringLiteral("%1D"), .align = QStringLiteral("right"),
                   .formatter = move_text, .updown = true},
    };
}

// Gives nothing for an invalid or null value as well as for one to_float cannot read, so callers
// test a single optional.
std::optional<double> figure(const BoardRow& row, const char* key)
{
    const QVariant v = row.value(QString::fromLatin1(key));
    return v.isValid() && !v.isNull() ? to_float(v) : std::nullopt;
}

// The row with the highest (or lowest) readable figure, the first one on a tie.
StatItem extreme(const QString& label, const QList<BoardRow>& rows, const char* key, bool highest)
{
    // Null until the first readable row, which is then taken whatever its sign. Comparing against
    // the initial 0 alone would find no highest among -0.8 and -0.3, where the answer is -0.3.
    const BoardRow* best = nullptr;
    double best_value = 0;
    for (const BoardRow& r : rows) {
        const std::optional<double> v = figure(r, key);
        if (!v) continue;
        if (!best || (highest ? *v > best_value : *v < best_value)) {
            best = &r;
            best_value = *v;
        }
    }
    if (!best) return {label, MISSING_TEXT, WHITE};
    return {label, best->value(QStringLiteral("currency")).toString() + QLatin1Char(' ') + fmt_signed_pct_direct(best_value),
            sign_colour(best_value)};
}

}  // namespace

// Builds the toolbar and ribbon, then the grid, the rail and the movers, and the footer last.
// refresh() uses the models, the rail note and the status line without null checks, so all of them
// must exist before it runs.
FxcPanel::FxcPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("FXC \u2014 Cross-Rate Matrix"));
    frame.toolbar->addWidget(::reload_button(this));
    ribbon_ = frame.ribbon();

    model_ = new FxcModel(this);
    model_->setObjectName(QStringLiteral("matrix"));
    // Every board is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    matrix_view_ = make_table_view(model_, {.vertical_header = true, .export_panel = this, .parent = this});
    matrix_view_->setObjectName(QStringLiteral("matrix_view"));
    matrix_view_->setItemDelegate(new SignGlyphDelegate(matrix_view_));
    hug_sideways(matrix_view_, 300);
    connect(matrix_view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const auto pair = model_->pair_at(index.row(), index.column());
        // Only checked codes go into command text, and pair_at() gives nothing on the diagonal. A
        // double-click on row EUR, column USD emits "FX EURUSD".
        if (pair && is_currency_code(pair->first) && is_currency_code(pair->second))
            emit command_requested(QStringLiteral("FX ") + pair->first + pair->second);
    });
    frame.add_board(matrix_view_);

    rail_ = new BoardModel(rail_columns(), this);
    rail_->setObjectName(QStringLiteral("rail"));
    auto* rail = new QWidget(this);
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    rail_layout->addWidget(block_row(rail, [this](QWidget* row) {
        SectionBox* usd_box = side_block(QStringLiteral("vs %1").arg(RAIL_BASE), row, [this](QWidget* host) {
            auto* rail_view = make_table_view(rail_, {.export_panel = this, .fit_height = true, .parent = host});
            rail_view->setObjectName(QStringLiteral("rail_view"));
            rail_view->setItemDelegateForColumn(RAIL_SPARK_COLUMN, new SparklineDelegate(rail_view));
            install_double_click_drill(rail_view, this);
            rail_note_ = new QLabel(host);
            rail_note_->setObjectName(QStringLiteral("railNote"));
            rail_note_->setWordWrap(true);
            // Stays hidden unless the rail comes back empty or fails; refresh() hides it again.
            rail_note_->hide();
            return QList<QWidget*>{rail_view, rail_note_};
        });
        usd_box->setObjectName(QStringLiteral("usd_box"));
        return QList<QWidget*>{usd_box};
    }));

    movers_ = new BoardModel(mover_columns(), this);
    movers_->setObjectName(QStringLiteral("movers"));
    rail_layout->addWidget(block_row(rail, [this](QWidget* row) {
        SectionBox* movers_box = side_block(QStringLiteral("Biggest moves 1D"), row, [this](QWidget* host) {
            auto* movers_view = make_table_view(movers_, {.export_panel = this, .fit_height = true, .parent = host});
            movers_view->setObjectName(QStringLiteral("movers_view"));
            install_double_click_drill(movers_view, this);
            return QList<QWidget*>{movers_view};
        });
        movers_box->setObjectName(QStringLiteral("movers_box"));
        return QList<QWidget*>{movers_box};
    }));
    rail_layout->addStretch(1);
    frame.add_side(rail, 1);
    frame.fold_below(FOLD_WIDTH);

    status_ = end_panel(frame, FOOTNOTE.arg(RAIL_BASE));
}

QLabel* FxcPanel::status_label() const { return status_; }

// The matrix model is left alone, so the previous grid stays on screen while loading and after a
// failure. The rail rows are dropped at once, but the side tables change only at the next
// render().
void FxcPanel::refresh()
{
    rail_rows_.clear();
    rail_date_.clear();
    rail_note_->hide();
    // Both flags drop before the requests go out, so settled() cannot report the previous load as
    // the current one.
    matrix_done_ = rail_done_ = false;
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, MATRIX_PATH, {}, [this](const Json& answer) { matrix_arrived(answer); },
              [this](const ApiError& e) {
                  // A failure counts as an answer too; without this settled() would stay false
                  // until a later load succeeded.
                  matrix_done_ = true;
                  on_api_error(e);
              });
    // The same constant sets the requested number of closes and the spark column's title, so the
    // two stay in step.
    const QueryParams params = {{QStringLiteral("base"), RAIL_BASE}, {QStringLiteral("closes_days"), SPARK_DAYS}};
    api().get(*this, RETURNS_PATH, params, [this](const Json& answer) { rail_arrived(answer); },
              [this](const ApiError& e) { rail_failed(e.text()); });
}

void FxcPanel::matrix_arrived(const Json& answer)
{
    matrix_done_ = true;
    if (!fx_matrix_readable(answer)) {
        show_status(QStringLiteral("malformed answer"), true);
        // Still needed here, because the ribbon and side tables draw on the rail as well. The
        // model keeps its earlier grid, and the ribbon's counts go on describing that grid.
        render();
        return;
    }
    const FxMatrix matrix = read_fx_matrix(answer);
    // The model has to take the matrix first, since quoted_legs() counts the model's cells. With 5
    // currencies and two missing legs the status ends in "18/20 legs quoted".
    model_->set_matrix(matrix);
    const auto [quoted, legs] = model_->quoted_legs();
    QString status = QStringLiteral("ECB reference day ") + (matrix.date.isEmpty() ? MISSING_TEXT : matrix.date);
    if (matrix.prev_date) status += QStringLiteral(" \u00b7 \u0394 vs ") + *matrix.prev_date;
    status += QStringLiteral(" \u00b7 %1/%2 legs quoted").arg(quoted).arg(legs);
    show_status(status);
    render();
}

void FxcPanel::rail_arrived(const Json& answer)
{
    rail_done_ = true;
    if (!fx_returns_readable(answer)) {
        rail_failed(QStringLiteral("malformed answer"));
        return;
    }
    const FxReturns returns = read_fx_returns(answer);
    rail_date_ = returns.date;
    rail_rows_.clear();
    for (const FxReturn& r : returns.rows) {
        QVariantList spark;
        for (const double c : r.closes) spark << c;
        // Missing figures go in as invalid variants rather than zeros; figure() then skips them,
        // so a currency without a 1-day move can be neither an extreme nor a mover.
        BoardRow row{{QStringLiteral("currency"), r.currency},
                     {QStringLiteral("pair"), r.currency + QLatin1Char('/') + RAIL_BASE},
                     {QStringLiteral("spot"), r.spot ? QVariant(*r.spot) : QVariant()},
                     {QStringLiteral("1d"), r.d1 ? QVariant(*r.d1) : QVariant()},
                     {QStringLiteral("ytd"), r.ytd ? QVariant(*r.ytd) : QVariant()},
                     {QStringLiteral("spark"), spark}};
        // A row without a currency code gets no command, because "FX " plus the base alone would
        // name no pair.
        if (!r.currency.isEmpty()) row.set(QStringLiteral("command"), QStringLiteral("FX ") + r.currency + RAIL_BASE);
        rail_rows_.push_back(row);
    }
    // An empty rail says so rather than leaving a bare header.
    rail_note_->setText(QStringLiteral("no rates against %1 stored").arg(RAIL_BASE));
    rail_note_->setVisible(rail_rows_.isEmpty());
    render();
}

// Also the end of the road for a malformed rail answer. The error goes to the rail's note and not
// to the status line, which belongs to the matrix.
void FxcPanel::rail_failed(const QString& error)
{
    rail_done_ = true;
    rail_rows_.clear();
    rail_date_.clear();
    rail_note_->setText(error);
    rail_note_->show();
    render();
}

QList<BoardRow> FxcPanel::movers(const QList<BoardRow>& rail)
{
    QList<BoardRow> ranked;
    // Rows without a readable move leave before the sort, because the comparator dereferences
    // figure() without a check.
    for (const BoardRow& r : rail)
        if (figure(r, "1d")) ranked.push_back(r);
    // A stable sort keeps equal moves in rail order, so the same answer gives the same ranking.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const BoardRow& a, const BoardRow& b) { return *figure(a, "1d") > *figure(b, "1d"); });
    QList<BoardRow> out = ranked.mid(0, MOVERS);
    // The weak end starts no earlier than index 3, so no row is listed twice. With 10 ranked rows
    // it takes indexes 9, 8 and 7; with 5 it is max(3, 2) = 3 and takes 4 and 3; with 2 the loop
    // does not run. The weakest row comes first in this half. The type must be signed, as the
    // difference goes negative for short lists.
    const qsizetype weak_from = std::max<qsizetype>(MOVERS, ranked.size() - MOVERS);
    for (qsizetype i = ranked.size() - 1; i >= weak_from; --i) out.push_back(ranked[i]);
    return out;
}

// Runs after either answer and must cope with half the data: with no rail rows the side tables are
// empty and the four extremes show the missing text.
void FxcPanel::render()
{
    BoardEntries rail;
    for (const BoardRow& r : rail_rows_) rail.push_back(r);
    rail_->set_rows(rail);
    BoardEntries moves;
    for (const BoardRow& r : movers(rail_rows_)) moves.push_back(r);
    movers_->set_rows(moves);

    // The counts are read from the model and not from the last answer, so they match the grid on
    // display even after a failed reload. A single currency has 0 legs and shows the missing text
    // instead of "0 of 0".
    const int n = static_cast<int>(model_->currencies().size());
    const auto [quoted, legs] = model_->quoted_legs();
    ribbon_->set_items({
        extreme(QStringLiteral("strongest 1D"), rail_rows_, "1d", true),
        extreme(QStringLiteral("weakest 1D"), rail_rows_, "1d", false),
        extreme(QStringLiteral("strongest YTD"), rail_rows_, "ytd", true),
        extreme(QStringLiteral("weakest YTD"), rail_rows_, "ytd", false),
        {QStringLiteral("currencies"), n ? QString::number(n) : MISSING_TEXT, WHITE},
        {QStringLiteral("legs quoted"), legs ? QStringLiteral("%1 of %2").arg(quoted).arg(legs) : MISSING_TEXT, WHITE},
        {QStringLiteral("vs %1 day").arg(RAIL_BASE), rail_date_.isEmpty() ? MISSING_TEXT : rail_date_, WHITE},
        {QStringLiteral("basis"), QStringLiteral("ECB daily \u00b7 crossed via EUR"), WHITE},
    });
}

// Exports the texts as shown, so the file has the grid's rounding, its blank diagonal and its mark
// for a missing rate. The first header is empty to sit above the row labels: with EUR and USD the
// header is "", EUR, USD and the first row is EUR, blank, then the EUR/USD rate. Without
// currencies there is nothing to export.
std::optional<QString> FxcPanel::export_content() const
{
    const QStringList codes = model_->currencies();
    if (codes.isEmpty()) return std::nullopt;
    QStringList headers{QString()};
    headers += codes;
    QList<QVariantList> rows;
    for (int i = 0; i < codes.size(); ++i) {
        QVariantList row{codes[i]};
        for (int j = 0; j < codes.size(); ++j) row << model_->cell_text(i, j);
        rows.push_back(row);
    }
    return rows_to_csv(headers, rows);
}

}  // namespace functions::fx
