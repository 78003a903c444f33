/*
 * Shows the dividends a portfolio is expected to receive over a chosen number of months, as a bar
 * chart by payment month, a table of events and a side rail of counts. The panel supplies the
 * request path and query and checks an answer's shape in malformed; render then passes the held
 * answer through the free pdvd_ functions, which turn JSON into rows, pairs and text without
 * touching any widget. Derived values are marked in the cell text itself, and the column colours
 * are chosen from those marks.
 */
#include "functions/portfolio/pdvd_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "shell/command/command.h"
#include "core/palette.h"
#include "widgets/bar_chart.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/in_place.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::portfolio {
namespace {

constexpr int BOARD_MIN_WIDTH = 320;
constexpr int PAY_MIN_WIDTH = 90;

// The colour is read from the cell's text, so it depends on pdvd_board_rows putting PDVD_DERIVED
// at the very start of a derived date.
QVariant date_colour(const QVariant& raw) { return raw.toString().startsWith(PDVD_DERIVED) ? AMBER_DIM : WHITE; }

ColumnSpec right(const QString& key, const QString& title, CellFormatter formatter)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right"), .formatter = std::move(formatter)};
}

// The keys here must match those set by pdvd_board_rows. The ones ending in "_tip" are not
// columns: they name the row member that holds the hover text of the cell beside them.
ColumnSpecs calendar_columns()
{
    ColumnSpec ex{QStringLiteral("ex_cell"), QStringLiteral("Ex date")};
    ex.foreground = date_colour;
    ex.tooltip_key = QStringLiteral("ex_tip");
    ColumnSpec pay{QStringLiteral("pay_cell"), QStringLiteral("Pay date")};
    pay.foreground = date_colour;
    pay.tooltip_key = QStringLiteral("pay_tip");
    pay.min_width = PAY_MIN_WIDTH;
    ColumnSpec currency{QStringLiteral("currency"), QStringLiteral("Cur")};
    currency.foreground = [](const QVariant&) -> QVariant { return MUTED; };
    ColumnSpec amount = right(QStringLiteral("amount_cell"), QStringLiteral("Per share"), default_formatter);
    // The trailing star added by pdvd_board_rows for an unusual payment is what turns the amount
    // amber, so the two must change together.
    amount.foreground = [](const QVariant& raw) -> QVariant {
        return raw.toString().endsWith(QLatin1Char('*')) ? AMBER : WHITE;
    };
    amount.tooltip_key = QStringLiteral("amount_tip");
    ColumnSpec income = right(QStringLiteral("income"), QStringLiteral("Income"), [](const QVariant& v) { return fmt_price(v); });
    income.fence = true;
    return {
        ex,
        pay,
        ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
        ColumnSpec{QStringLiteral("name"), QStringLiteral("Name")},
        currency,
        amount,
        right(QStringLiteral("quantity"), QStringLiteral("Shares"), [](const QVariant& v) { return fmt_int(v); }),
        income,
    };
}

// An empty variant keeps a missing figure apart from a real zero in the table.
QVariant opt(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// The number beside each label is the count of months sent in the query. The order matters too:
// the constructor picks the default by position, so an entry put before "12M horizon" would change
// it.
const QList<QPair<QString, int>>& HORIZONS()
{
    static const QList<QPair<QString, int>> all = {{QStringLiteral("3M horizon"), 3},
                                                   {QStringLiteral("6M horizon"), 6},
                                                   {QStringLiteral("12M horizon"), 12},
                                                   {QStringLiteral("24M horizon"), 24}};
    return all;
}

}  // namespace

// Adds a plain "s" for every count but 1: 0 gives "0 names", 1 gives "1 name". It suits only nouns
// that form their plural that way.
QString pdvd_plural(qint64 n, const QString& noun)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? noun : noun + QLatin1Char('s'));
}

// Explains where a payment date comes from, in three steps: no date at all, then a date without a
// lag, which counts as filed, then a date worked out from a lag. The order matters, since an event
// with no payment date must not be described as filed.
QString pdvd_pay_tooltip(const Json& event)
{
    const std::optional<QString> pay = wire::text(event, "pay_date");
    if (!pay || pay->isEmpty())
        return QStringLiteral("no payment date has ever been filed for this venue, so there is no lag to date the payment from");
    const std::optional<qint64> days = wire::integer(event, "lag_days");
    if (!days) return QStringLiteral("filed by the vendor");
    const bool own = wire::text_or_empty(event, "lag_source") == QLatin1String("security");
    // With a lag of 29 days, a source other than "security", 40 observations and a spread of 12,
    // this reads "ex-date + 29 days — this exchange's median over 40 dated payments, which spread
    // 12 days". A missing count or spread shows the missing mark and the sentence stands.
    return QStringLiteral("ex-date + %1 days — %2 median over %3 dated payments, which spread %4 days")
        .arg(*days)
        .arg(own ? QStringLiteral("this security's own") : QStringLiteral("this exchange's"))
        .arg(wire::text_or_number(event, "lag_obs").value_or(MISSING_TEXT), wire::text_or_number(event, "lag_spread").value_or(MISSING_TEXT));
}

// Makes one row for each event, in the order served. Dates and the amount become finished text
// with their marks, while quantity and income stay numbers for the column formatters.
BoardEntries pdvd_board_rows(const Json& answer)
{
    BoardEntries rows;
    for (const Json& e : wire::list(answer, "events")) {
        const QString ex = wire::text_or_empty(e, "ex_date");
        // Only the exact word "announced" counts; any other source, or none, is shown as projected
        // and gets the derived mark.
        const bool announced = wire::text_or_empty(e, "ex_source") == QLatin1String("announced");
        const std::optional<QString> pay = wire::text(e, "pay_date");
        const bool estimated = wire::text_or_empty(e, "pay_source") == QLatin1String("estimated");
        QString pay_cell = MISSING_TEXT;
        // The mark goes on only when there is a date to carry it, so an estimated source without a
        // date still shows as missing.
        if (pay && !pay->isEmpty()) pay_cell = estimated ? PDVD_DERIVED + *pay : *pay;
        const std::optional<double> amount = wire::number(e, "amount");
        const bool unusual = wire::boolean(e, "unusual").value_or(false);
        QString amount_cell = MISSING_TEXT;
        // The star needs an amount to follow: an unusual event without one shows the bare missing
        // mark, though its hover text still speaks of a special dividend.
        if (amount) amount_cell = fmt_price(*amount) + (unusual ? QStringLiteral("*") : QString());
        const QString ticker = wire::text_or_empty(e, "ticker");
        const QString exchange = wire::text_or_empty(e, "exchange");
        BoardRow row{
            {QStringLiteral("ex_cell"), announced ? ex : PDVD_DERIVED + ex},
            {QStringLiteral("ex_tip"), announced ? QStringLiteral("announced by the upcoming-dividends calendar")
                                                 : QStringLiteral("projected — last year's ex-date shifted a year on")},
            {QStringLiteral("pay_cell"), pay_cell},
            {QStringLiteral("pay_tip"), pdvd_pay_tooltip(e)},
            {QStringLiteral("ticker"), ticker},
            {QStringLiteral("name"), wire::text_or_empty(e, "name")},
            {QStringLiteral("currency"), wire::text_or_empty(e, "currency")},
            {QStringLiteral("amount_cell"), amount_cell},
            {QStringLiteral("amount_tip"),
             unusual ? QStringLiteral("far off this name's own median payment — a special dividend, projected again because "
                                      "it was really paid")
                     : QStringLiteral("the last payment held flat; no feed announces a forward dividend amount")},
            {QStringLiteral("quantity"), opt(wire::number(e, "quantity"))},
            {QStringLiteral("income"), opt(wire::number(e, "gross_base"))}};
        // The row carries a DVD command only when one can be formed and the exchange is known;
        // otherwise the key is left unset rather than set to empty text.
        if (const auto command = format_command(ticker, exchange, QStringLiteral("DVD")); command && !exchange.isEmpty())
            row.set(QStringLiteral("command"), *command);
        rows.push_back(row);
    }
    return rows;
}

// Returns seven pairs in the order of the rail's Coverage block, which is created with seven rows,
// so a pair added here needs the count in the constructor raised as well.
KvEntries pdvd_coverage_pairs(const Json& answer)
{
    const Json& c = wire::object_or_empty(answer, "coverage");
    // A missing count reads as 0, so the rail shows a number even for an answer without a coverage
    // object.
    auto n = [&](std::string_view key) { return QString::number(wire::integer(c, key).value_or(0)); };
    return {
        {QStringLiteral("Holdings"), n("holdings"), WHITE},
        {QStringLiteral("  paying"), n("paying_names"), MUTED},
        {QStringLiteral("Ex announced"), n("ex_announced"), MUTED},
        {QStringLiteral("  projected"), n("ex_projected"), MUTED},
        {QStringLiteral("Pay estimated"), n("pay_estimated"), MUTED},
        {QStringLiteral("  no pay date"), n("pay_unknown"), wire::integer(c, "pay_unknown").value_or(0) != 0 ? AMBER : MUTED},
        {QStringLiteral("  no FX route"), n("no_fx"), wire::integer(c, "no_fx").value_or(0) != 0 ? AMBER : MUTED},
    };
}

// Returns four pairs, matching the four rows of the Basis block. The venue lag count turns amber
// when any payment date rests on the exchange's median instead of the security's own.
KvEntries pdvd_basis_pairs(const Json& answer)
{
    const Json& c = wire::object_or_empty(answer, "coverage");
    const QString base = wire::text_or_empty(answer, "base_currency");
    const QString end = wire::text_or_empty(answer, "horizon_end");
    const qint64 venue = wire::integer(c, "lag_from_exchange").value_or(0);
    return {
        {QStringLiteral("Base"), base.isEmpty() ? MISSING_TEXT : base, WHITE},
        {QStringLiteral("Through"), end.isEmpty() ? MISSING_TEXT : end, MUTED},
        {QStringLiteral("Amounts"), QStringLiteral("last paid, flat"), MUTED},
        {QStringLiteral("Lag from venue"), QString::number(venue), venue != 0 ? AMBER : MUTED},
    };
}

// Events with no payment date belong to no bar, so the note counts them apart: 12 months and 3
// such events give "12 payment months · 3 events with no payment date, in none". When there are
// none, the second part is left out.
QString pdvd_chart_note(const Json& answer)
{
    QString note = pdvd_plural(qint64(wire::list(answer, "months").size()), QStringLiteral("payment month"));
    const qint64 unknown = wire::integer(wire::object_or_empty(answer, "coverage"), "pay_unknown").value_or(0);
    if (unknown != 0) note += QStringLiteral(" · %1 with no payment date, in none").arg(pdvd_plural(unknown, QStringLiteral("event")));
    return note;
}

QString pdvd_status(const Json& answer)
{
    const Json& totals = wire::object_or_empty(answer, "totals");
    const Json& c = wire::object_or_empty(answer, "coverage");
    // No events can mean two things, and the holdings count tells them apart: with 8 holdings the
    // line says that none of them paid, with 0 it asks for trades to be entered.
    if (wire::integer(totals, "events").value_or(0) == 0)
        return wire::integer(c, "holdings").value_or(0) != 0 ? QStringLiteral("no dividends expected — none of these holdings paid in the trailing year")
                                         : QStringLiteral("no holdings — enter trades in PRTU");
    // For 14 events from 6 names with 1 announced, the text after the amount and currency reads
    // "over 14 payments from 6 names · 1 ex-date announced". The plural goes on "ex-date", which
    // is why "announced" stands in the pattern.
    return QStringLiteral("%1 %2 over %3 from %4 · %5 announced")
        .arg(fmt_price(wire::number(totals, "gross_base")), wire::text_or_empty(answer, "base_currency"),
             pdvd_plural(wire::integer(totals, "events").value_or(0), QStringLiteral("payment")),
             pdvd_plural(wire::integer(totals, "names").value_or(0), QStringLiteral("name")),
             pdvd_plural(wire::integer(c, "ex_announced").value_or(0), QStringLiteral("ex-date")));
}

// The medians and percentages in this text are fixed wording, not worked out from the answer, so
// they do not follow the data and have to be edited by hand.
const QString PdvdPanel::FOOTNOTE = QStringLiteral(
    "one call over stored dividends and the announced-actions calendar — no provider quota is spent when this panel "
    "loads · *a `≈` prefix means the value is derived and a plain one means it was filed* · *no feed announces a payment "
    "date or a forward amount*, so every pay date here is ex-date + the name's own median ex→pay lag and every amount is "
    "the last payment held flat — hover a pay date for the lag and the payments it rests on · *that lag is a venue "
    "property spanning 20x*: median 2 days in Paris and Brussels against 29 in London and Toronto and 47 in Seoul, so it "
    "is never a global default · *coverage is name-by-name and outside North America it is thin*: 98.5% of US dividend "
    "rows carry a payment date and 98.8% of Toronto's against 29.8% on London, 12.8% Frankfurt and 1.8% on Korea main, "
    "with Lisbon and KOSDAQ filing none at all — and only 92% / 90% of US and Toronto payers have a lag of their OWN "
    "against 47% in Oslo, 29% London and 18% Stockholm, so a European book runs mostly on venue lags and the rail counts "
    "them · a projected ex-date is last year's shifted a year on, which keeps a March/September payer in March and "
    "September; nothing here compounds a growth rate, which is BDVD's job and asks you for the number · an amount marked "
    "* is far off the name's own median, projected again because it was really paid · a name that paid nothing in the "
    "trailing year contributes no rows rather than a row of zeroes · double-click a row for DVD; Ctrl+E exports");

PdvdPanel::PdvdPanel(ApiClient& api, QWidget* parent)
    : PortfolioAnalyticsPanel(api, QString::fromLatin1(FUNCTION), QStringLiteral("PDVD — Income Calendar"))
{
    setParent(parent);
    horizon_box_ = new QComboBox;
    horizon_box_->setObjectName(QStringLiteral("horizon"));
    // A fixed list: sized to its entries when first shown, as following them would size it,
    // without building its pop-up while the panel is made.
    for (const auto& [label, months] : HORIZONS()) horizon_box_->addItem(label, months);
    // Index 2 is the 12-month entry. It is chosen before the signal is connected, so setting the
    // default does not count as a change by the user while the panel is still being built.
    horizon_box_->setCurrentIndex(2);
    frame().toolbar->addWidget(horizon_box_);
    connect(horizon_box_, &QComboBox::currentIndexChanged, this, [this] { control_changed(); });

    // The model must exist before the Calendar section below is built, since the table view is
    // made on it.
    model_ = new BoardModel(calendar_columns(), this);
    model_->setObjectName(QStringLiteral("board_model"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    // The builder fills chart_ and note_, which clear_member uses at the end of this constructor.
    splitter->addWidget(section_box(QStringLiteral("Income by payment month"), splitter, [this](QWidget* box) {
        auto* chart_host = new QWidget(box);
        auto* chart_layout = new QVBoxLayout(chart_host);
        chart_layout->setContentsMargins(0, 0, 0, 0);
        chart_layout->setSpacing(4);
        chart_ = new BarChart(chart_host);
        chart_->setObjectName(QStringLiteral("chart"));
        chart_->setMinimumHeight(120);
        note_ = new ElidedLabel(chart_host);
        note_->setObjectName(QStringLiteral("chartNote"));
        // The chart takes all spare height and the note keeps only its own line.
        chart_layout->addWidget(chart_, 1);
        chart_layout->addWidget(note_, 0);
        return chart_host;
    }));
    splitter->addWidget(section_box(QStringLiteral("Calendar"), splitter, [this](QWidget* box) {
        auto* host = new QWidget(box);
        auto* layout = new QHBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = make_table_view(model_, {.export_panel = this, .parent = host});
        view_->setObjectName(QStringLiteral("incomeCalendar"));
        hug_sideways(view_, BOARD_MIN_WIDTH);
        // As wide as its columns (the splitter, not the rows, sets its height).
        view_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        install_drill(view_);
        layout->addWidget(view_, 0, Qt::AlignLeft);
        return host;
    }));
    // Extra height is shared 2 to 3 between chart and calendar: of 100 more pixels the chart gets
    // about 40 and the table 60. The sizes below only set the starting split.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({340, 520});

    // The row counts must match the pairs returned by pdvd_coverage_pairs and pdvd_basis_pairs,
    // and the two pointers are where the rail leaves the handles that fill_kv writes through
    // later.
    QWidget* rail = kv_rail({{QStringLiteral("Coverage"), 7, "coverage_block", &coverage_},
                             {QStringLiteral("Basis"), 4, nullptr, &basis_}});
    finish_frame(splitter, rail, FOOTNOTE);
    // This comes last because it touches the model, the chart, the note and both rail blocks, all
    // of which must exist by then.
    clear_member();
}

// Reads the months from the entry's data, not from its label, so a label can be reworded without
// changing the request.
int PdvdPanel::horizon() const { return horizon_box_->currentData().toInt(); }

QString PdvdPanel::analysis_path(qint64 id) const { return QStringLiteral("/v1/portfolios/%1/income").arg(id); }

// Together with the path, portfolio 7 at the default horizon asks for /v1/portfolios/7/income with
// months set to 12.
QueryParams PdvdPanel::analysis_query() const { return {{QStringLiteral("months"), horizon()}}; }

// Returns a reason when the answer has the wrong shape, or none when it can be drawn. Absent and
// null members pass, since the row and text builders have fallbacks for them; a member of the
// wrong type does not.
std::optional<QString> PdvdPanel::malformed(const Json& answer) const
{
    const QString why = QStringLiteral("malformed income answer");
    if (!answer.is_object()) return why;
    for (const char* key : {"name", "base_currency", "horizon_end"})
        if (const Json* m = wire::member(answer, key); m && !m->is_null() && !m->is_string()) return why;
    for (const char* key : {"events", "months"})
        if (const Json* m = wire::member(answer, key); m && !m->is_null() && !m->is_array()) return why;
    // The ex-date is the one member each event must have, as text: the board prints it with no
    // missing mark to fall back on. One bad event rejects the whole answer.
    for (const Json& e : wire::list(answer, "events"))
        if (const Json* d = wire::member(e, "ex_date"); !d || !d->is_string()) return why + QStringLiteral(": an event without an ex-date");
    return std::nullopt;
}

// Empties every part that render fills, so that no figure of one portfolio stays on screen under
// another. Anything newly drawn in render needs its reset here too.
void PdvdPanel::clear_member()
{
    model_->set_rows({});
    chart_->clear_bars();
    note_->setText(QString());
    fill_kv(coverage_, {});
    fill_kv(basis_, {});
}

// The payload is dereferenced without a test, so this may run only while an answer is held.
void PdvdPanel::render()
{
    const Json& p = *payload();
    model_->set_rows(pdvd_board_rows(p));
    fill_kv(coverage_, pdvd_coverage_pairs(p));
    fill_kv(basis_, pdvd_basis_pairs(p));
    // The bars are cleared first because set_bars is skipped when there are no months; without
    // this the previous answer's bars would remain.
    chart_->clear_bars();
    std::vector<std::optional<double>> values;
    QStringList labels;
    for (const Json& m : wire::list(p, "months")) {
        // A month without a figure is still pushed, as none, so that values and labels keep the
        // same length and each bar stays over its own month.
        values.push_back(wire::number(m, "gross_base"));
        // Dropping the first two characters shortens the axis label: "2025-03" becomes "25-03".
        labels << wire::text_or_empty(m, "month").mid(2);
    }
    if (!values.empty()) chart_->set_bars(values, labels, {.highlight = 0, .y_floor = 1.0});
    note_->setText(pdvd_chart_note(p));
    set_status(pdvd_status(p));
}

}  // namespace functions::portfolio
