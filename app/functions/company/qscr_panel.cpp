/*
 * Shows the earnings quality answer of one security: a board of pass/fail signals in bands, the
 * Beneish indices, the accruals, the coverage and the statement inputs, with a ribbon and a status
 * line above and below. refresh() requests the chosen period type, on_answer() parses the reply
 * into payload_, and render() fills the models and boxes from it. render(), ribbon_items() and
 * write_status() dereference payload_ untested, so they may run only once it is set; the row
 * builders test it themselves. The shown_* members keep the last figures drawn, which on_failed()
 * redraws muted after it has dropped payload_.
 */
#include "functions/company/qscr_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "functions/company/flip_body.h"
#include "functions/company/stale_marks.h"
#include "core/palette.h"
#include "widgets/combo_sizing.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/rail_scroll.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");

// The cut-off quoted in this text is wording only. The ribbon takes the flag from the payload and
// compares no score with it here, so editing the text does not alter what is flagged.
const QString FOOTNOTE = QStringLiteral(
    "one call over data the terminal already stores \u2014 no provider quota is spent when this panel loads \u00b7 "
    "*three different diagnostics, not three views of one*: Piotroski counts nine signals about the direction a "
    "business moved over the last year, Beneish weights eight ratios into one number about how a set of accounts "
    "*looks*, and the accrual ratio says how much of reported profit was not cash \u2014 they disagree often, and a "
    "name that fails one and passes another is the normal case \u00b7 the two scores degrade differently on purpose: "
    "the F-score's denominator shrinks when a signal cannot be computed, so *8 of 9* is a real reading and not a "
    "near-miss, while the M-score is a weighted sum around an intercept and is withheld entirely unless all eight "
    "indices resolve \u2014 substituting the customary neutral 1.0 for a missing one would change the score rather "
    "than shrink it \u00b7 a blank signal is muted, never red: it did not fail, it could not be measured, and the "
    "Blank because column names the line that was missing \u00b7 ratios divide by *beginning-of-year* total assets, "
    "Piotroski's own convention, so the three change signals need a third statement year and go blank on a name "
    "with two \u00b7 the leverage signal reads long-term debt specifically, which the provider leaves null for a "
    "large minority of the universe \u2014 that single line is the most common reason a score is not out of nine, and "
    "widening it to total liabilities would buy coverage by changing what the ratio means \u00b7 M above \u22121.78 "
    "is Beneish's own cut-off and means the accounts resemble his manipulator sample: it is a screen, never a "
    "finding \u00b7 every input is in the rail, so a signal can be checked rather than trusted \u00b7 Ctrl+E exports "
    "the board");

// The key is compared with the group of each signal; the label is the text of the band above them.
struct Group {
    const char* key;
    const char* label;
};
// The order here is the order of the bands on the board. A signal whose group is not listed gets
// no row, so a new group in the answer needs an entry here. The labels are read as Latin-1, so
// they must keep to that character set.
constexpr Group GROUPS[] = {
    {"profitability", "Profitability"},
    {"leverage", "Leverage, liquidity & source of funds"},
    {"efficiency", "Operating efficiency"},
};

// The key is what a period is asked for in input_rows(); the label is the text of the row.
struct Input {
    const char* key;
    const char* label;
};
// The order here is the order of the rows in the Inputs table. A line with no figure in the three
// periods shown is left out there, so an entry may be listed even if many securities lack it.
constexpr Input INPUT_ROWS[] = {
    {"revenue", "Revenue"},
    {"gross_profit", "Gross profit"},
    {"net_income", "Net income"},
    {"cfo", "Cash from operations"},
    {"capex", "Capex"},
    {"total_assets", "Total assets"},
    {"current_assets", "Current assets"},
    {"current_liabilities", "Current liabilities"},
    {"long_term_debt", "Long-term debt"},
    {"receivables", "Receivables"},
    {"inventory", "Inventory"},
    {"ppe_net", "Net PP&E"},
    {"dep_amort", "Depreciation & amortization"},
    {"sga_expense", "SG&A"},
    {"total_equity", "Total equity"},
};

// These two are the lines the boxes are made with and have to equal the entries render() puts into
// shown_accruals_ and shown_coverage_.
constexpr int ACCRUAL_ROWS = 5;
constexpr int COVERAGE_ROWS = 4;
constexpr int RAIL_MIN_WIDTH = 300;

// A missing figure becomes an invalid QVariant and not 0, so the formatters can tell it from a
// real zero.
QVariant cell(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

// The keys are the ones board_rows() writes. The last column turns its value into plain text, so a
// signal that lacks nothing has an empty cell there and not a dash.
ColumnSpecs signal_columns()
{
    return {
        ColumnSpec{QStringLiteral("label"), QStringLiteral("Signal")},
        ColumnSpec{.key = QStringLiteral("current"), .title = QStringLiteral("This period"), .align = QStringLiteral("right"),
                   .formatter = qscr::fmt_signal},
        ColumnSpec{.key = QStringLiteral("prior"), .title = QStringLiteral("Prior"), .align = QStringLiteral("right"),
                   .formatter = qscr::fmt_signal, .foreground = [](const QVariant&) { return QVariant(MUTED); }},
        ColumnSpec{.key = QStringLiteral("passed"), .title = QStringLiteral("Result"), .formatter = qscr::fmt_result,
                   .foreground =
                       [](const QVariant& v) {
                           // Tests the type before the value: a signal without a result arrives as
                           // an invalid QVariant, whose toBool() is false, and would otherwise be
                           // painted red like a failed one.
                           if (v.typeId() == QMetaType::Bool) return QVariant(v.toBool() ? UP_GREEN : DOWN_RED);
                           return QVariant(MUTED);
                       },
                   .fence = true},
        ColumnSpec{.key = QStringLiteral("missing"), .title = QStringLiteral("Blank because"),
                   .formatter = [](const QVariant& v) { return v.toString(); },
                   .foreground = [](const QVariant&) { return QVariant(MUTED); }},
    };
}

// The keys pair with beneish_rows(). The coefficient and the term are printed with their sign, the
// index value without one.
ColumnSpecs beneish_columns()
{
    return {
        ColumnSpec{QStringLiteral("label"), QStringLiteral("Index")},
        ColumnSpec{.key = QStringLiteral("value"), .title = QStringLiteral("Value"), .align = QStringLiteral("right"),
                   .formatter = qscr::fmt_index},
        ColumnSpec{.key = QStringLiteral("coefficient"), .title = QStringLiteral("Coef"), .align = QStringLiteral("right"),
                   .formatter = qscr::fmt_term, .foreground = [](const QVariant&) { return QVariant(MUTED); }},
        ColumnSpec{.key = QStringLiteral("contribution"), .title = QStringLiteral("Term"), .align = QStringLiteral("right"),
                   .formatter = qscr::fmt_term},
    };
}

// p0, p1 and p2 are the keys input_rows() builds from the position of the period, with the latest
// first; a fourth column would need its loop extended too.
ColumnSpecs input_columns()
{
    const CellFormatter money = [](const QVariant& v) { return fmt_millions(v); };
    return {
        ColumnSpec{QStringLiteral("label"), QStringLiteral("Input")},
        ColumnSpec{.key = QStringLiteral("p0"), .title = QStringLiteral("Latest"), .align = QStringLiteral("right"), .formatter = money},
        ColumnSpec{.key = QStringLiteral("p1"), .title = QStringLiteral("\u22121"), .align = QStringLiteral("right"), .formatter = money},
        ColumnSpec{.key = QStringLiteral("p2"), .title = QStringLiteral("\u22122"), .align = QStringLiteral("right"), .formatter = money},
    };
}


}  // namespace

namespace qscr {

// One formatter serves signals of very different size, since ratios and money amounts share the
// same columns. Large values go to millions, the rest are rounded to four decimals with the
// trailing zeros removed: 0.125 reads "0.125" and not "0.1250", and 2 reads "2".
QString fmt_signal(const QVariant& value)
{
    const std::optional<double> v = to_float(value);
    // NaN and infinity are shown like a missing value, not as a number.
    if (!v || !std::isfinite(*v)) return MISSING_TEXT;
    // The magnitude decides, so a large loss is shown in millions just as a large profit is. 10000
    // itself already takes this path.
    if (std::abs(*v) >= 10000.0) return fmt_millions(*v);
    QString text = fmt_number(*v, 4);
    // Zeros may be removed only behind a decimal point; without this test a text such as "100"
    // would shrink to "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        // Once the zeros are gone a whole number still ends in its point: "2.0000" has become "2."
        // here.
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    // A tiny negative such as -0.00001 rounds to "-0.0000" and is cut down to "-0", which would
    // suggest a direction that the four decimals do not show.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString fmt_index(const QVariant& value) { return fmt_number(value, 3); }

QString fmt_term(const QVariant& value) { return fmt_signed(value, 3); }

QString fmt_result(const QVariant& value)
{
    // The same type test as in the colour of the Result column: a signal without a result must
    // read as the dash, not as "fail".
    if (value.typeId() != QMetaType::Bool) return MISSING_TEXT;
    return value.toBool() ? QStringLiteral("pass") : QStringLiteral("fail");
}

}  // namespace qscr

QscrPanel::QscrPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("QSCR \u2014 Earnings Quality Scorecard"));
    frame.title->setMinimumWidth(frame.title->sizeHint().width());
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("periods")));
    period_ = new QComboBox(this);
    period_->setObjectName(QStringLiteral("period_box"));
    // Filled before the signal is connected at the end of the constructor, so adding the items
    // does not start a request. The texts are sent as they stand as the request's period, so they
    // are part of the protocol as well as labels.
    period_->addItems({QStringLiteral("annual"), QStringLiteral("quarterly")});
    adjust_to_contents(period_);
    frame.toolbar->addWidget(period_);
    reload_ = ::reload_button(this);
    frame.toolbar->addWidget(reload_);
    ribbon_ = frame.ribbon();
    // Hidden until render() has figures for it. on_failed() does not show it, so a first request
    // that fails leaves it out of sight.
    ribbon_->hide();

    signals_ = new BoardModel(signal_columns(), this);
    signals_->setObjectName(QStringLiteral("model"));
    beneish_ = new BoardModel(beneish_columns(), this);
    beneish_->setObjectName(QStringLiteral("beneish_model"));
    inputs_ = new BoardModel(input_columns(), this);
    inputs_->setObjectName(QStringLiteral("inputs_model"));

    // The body is placed first and every block made where it stays: a table moved after its
    // first measure is styled again, whole.
    body_ = new FlipBody(false, this);
    body_->setObjectName(QStringLiteral("body"));
    frame.add_board(body_, 1);
    signals_view_ = make_table_view(signals_, {.export_panel = this, .fit_height = true, .parent = body_->content()});
    signals_view_->setObjectName(QStringLiteral("board"));

    auto* rail = new QWidget(body_->content());
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    // Adds an empty row to the rail and returns its layout, so the boxes can be inserted once they
    // are made. The cast is unchecked and relies on block_row() using a horizontal layout.
    auto row = [&] {
        QWidget* r = block_row({});
        rail_layout->addWidget(r);
        return static_cast<QHBoxLayout*>(r->layout());
    };
    QHBoxLayout* beneish_row = row();
    QHBoxLayout* middle_row = row();
    QHBoxLayout* inputs_row = row();
    // Takes up the spare height below the three rows, so they stay together at the top of the
    // rail.
    rail_layout->addStretch(1);
    rail->setMinimumWidth(RAIL_MIN_WIDTH);

    beneish_box_ = new SectionBox(QStringLiteral("Beneish M"), nullptr, rail);
    beneish_box_->setObjectName(QStringLiteral("beneish_box"));
    beneish_row->insertWidget(0, beneish_box_, 0);
    std::tie(accruals_box_, accruals_) = kv_box(QStringLiteral("Accruals"), ACCRUAL_ROWS);
    std::tie(coverage_box_, coverage_) = kv_box(QStringLiteral("Coverage"), COVERAGE_ROWS);
    accruals_box_->setObjectName(QStringLiteral("accruals_box"));
    coverage_box_->setObjectName(QStringLiteral("coverage_box"));
    middle_row->insertWidget(0, accruals_box_, 0);
    middle_row->insertWidget(1, coverage_box_, 0);
    inputs_box_ = new SectionBox(QStringLiteral("Inputs"), nullptr, rail);
    inputs_box_->setObjectName(QStringLiteral("inputs_box"));
    inputs_row->insertWidget(0, inputs_box_, 0);
    // Each box is shown by render() when the answer has something for it, which spares the panel
    // empty headings while the first request runs.
    for (SectionBox* box : {beneish_box_, accruals_box_, coverage_box_, inputs_box_}) box->hide();
    beneish_box_->set_content(make_table_view(beneish_, {.export_panel = this, .fit_height = true, .parent = beneish_box_}),
                              true);
    inputs_box_->set_content(make_table_view(inputs_, {.export_panel = this, .fit_height = true, .parent = inputs_box_}),
                             true);
    body_->set_blocks(signals_view_, rail);
    status_ = end_panel(frame, FOOTNOTE);

    // The period is a parameter of the request, so a change has to fetch again; payload_ holds one
    // period type only and cannot be redrawn as the other.
    connect(period_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
}

QLabel* QscrPanel::status_label() const { return status_; }

QAbstractItemModel* QscrPanel::main_model() const { return signals_; }

QString QscrPanel::display_title() const
{
    // The outer trim covers a symbol of blanks: "QSCR " becomes "QSCR".
    if (security_) return QStringLiteral("QSCR %1").arg(security_->symbol().trimmed()).trimmed();
    return QStringLiteral("QSCR");
}

// Exports the signals board alone; the indices and inputs in the rail are not part of it. An empty
// board gives no content, which is also the case after a failure.
std::optional<QString> QscrPanel::export_content() const
{
    if (signals_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*signals_);
}

// Needs a security with an id and stops with an error line otherwise. The period is read from the
// combo at the moment of sending, and the earlier figures stay on screen until the reply arrives.
void QscrPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("QSCR needs a symbol \u2014 try \u201cEQNR:OL QSCR\u201d"), true);
        return;
    }
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/quality").arg(*security_->id()),
              {{QStringLiteral("period"), period_->currentText()}}, [this](const Json& a) { on_answer(a); },
              [this](const ApiError& e) { on_failed(e.text()); });
}

void QscrPanel::on_answer(const Json& answer)
{
    // Parsed into a local first, so payload_ is replaced only by an answer that could be read. An
    // unreadable one takes the same path as a failed request.
    QualityPayload p = read_quality(answer);
    if (!p.readable) {
        on_failed(QStringLiteral("malformed answer"));
        return;
    }
    payload_ = std::move(p);
    render();
}

void QscrPanel::on_failed(const QString& error)
{
    // Dropped first, so that the row builders have nothing to give until the next good answer.
    payload_.reset();
    signals_->set_rows({});
    beneish_->set_rows({});
    inputs_->set_rows({});
    // The ribbon and the blocks keep the previous answer's figures, muted and marked stale.
    if (!shown_ribbon_.isEmpty()) ribbon_->set_items(muted_items(shown_ribbon_));
    // The muted versions are made from the stored entries, which are not overwritten. A second
    // failure in a row therefore mutes the same original figures again. The captions set below
    // stay until render() clears them.
    fill_kv(accruals_, muted_entries(shown_accruals_));
    fill_kv(coverage_, muted_entries(shown_coverage_));
    for (SectionBox* box : {accruals_box_, coverage_box_}) box->set_caption(STALE_CAPTION);
    show_status(QStringLiteral("scorecard unavailable (%1)").arg(error), true);
}

// Runs over the groups outside and the signals inside, so the bands follow GROUPS while the
// signals within a band keep the order of the answer, even if the answer mixes the groups.
BoardEntries QscrPanel::board_rows() const
{
    BoardEntries rows;
    if (!payload_) return rows;
    for (const Group& g : GROUPS) {
        bool banded = false;
        for (const QualitySignal& s : payload_->checks) {
            if (s.group != QLatin1String(g.key)) continue;
            // The band is added just before the first signal of its group, so a group without
            // signals leaves no empty band. Nine signals spread over the three groups give 12
            // entries.
            if (!banded) rows.push_back(SectionRow{QString::fromLatin1(g.label)});
            banded = true;
            rows.push_back(BoardRow{{QStringLiteral("label"), s.label},
                                    {QStringLiteral("current"), cell(s.current)},
                                    {QStringLiteral("prior"), cell(s.prior)},
                                    {QStringLiteral("passed"), s.passed ? QVariant(*s.passed) : QVariant()},
                                    {QStringLiteral("missing"), s.missing.join(QStringLiteral(", "))}});
        }
    }
    return rows;
}

// Gives every index in the payload a row, also one whose value is missing, so the gap stays
// visible. Only a payload without indices gives an empty list, and render() then hides the box.
BoardEntries QscrPanel::beneish_rows() const
{
    BoardEntries rows;
    if (!payload_) return rows;
    for (const BeneishIndex& i : payload_->indices)
        rows.push_back(BoardRow{{QStringLiteral("label"), i.label},
                                {QStringLiteral("value"), cell(i.value)},
                                {QStringLiteral("coefficient"), cell(i.coefficient)},
                                {QStringLiteral("contribution"), cell(i.contribution)}});
    return rows;
}

// Builds one row per input with up to three periods, and drops the inputs without any figure in
// them.
BoardEntries QscrPanel::input_rows() const
{
    BoardEntries rows;
    if (!payload_) return rows;
    for (const Input& in : INPUT_ROWS) {
        const QString key = QString::fromLatin1(in.key);
        BoardRow row{{QStringLiteral("label"), QString::fromUtf8(in.label)}};
        bool any = false;
        for (int k = 0; k < 3; ++k) {
            // The bound is tested before the period is read: with two statement periods, k = 2
            // gives an empty p2 cell and no access past the end.
            const std::optional<double> v = k < payload_->periods.size() ? payload_->periods[k].value(key) : std::nullopt;
            any = any || v.has_value();
            row.set(QStringLiteral("p%1").arg(k), cell(v));
        }
        // A figure of zero counts as present, because the test is for a value and not for its
        // size. One filled period out of three is enough to keep the row.
        if (any) rows.push_back(row);
    }
    return rows;
}

void QscrPanel::render()
{
    // Precondition: payload_ is set. on_answer() assigns it right before the call.
    const QualityPayload& p = *payload_;
    signals_->set_rows(board_rows());
    const BoardEntries beneish = beneish_rows();
    beneish_->set_rows(beneish);
    set_shown(beneish_box_, !beneish.isEmpty());
    const BoardEntries inputs = input_rows();
    inputs_->set_rows(inputs);
    set_shown(inputs_box_, !inputs.isEmpty());

    if (p.accruals) {
        const std::optional<double> ratio = p.accrual_ratio;
        // Stored before it is drawn, because on_failed() needs these entries again after payload_
        // is gone. The same holds for the coverage entries and the ribbon items below.
        shown_accruals_ = {
            {QStringLiteral("Accrual ratio"), ratio ? fmt_signed_pct(*ratio, 2) : MISSING_TEXT},
            {QStringLiteral("Total accruals"), fmt_millions(p.total_accruals)},
            {QStringLiteral("CFO / net income"), fmt_number(p.cfo_to_net_income, 3)},
            {QStringLiteral("Free cash flow"), fmt_millions(p.fcf)},
            {QStringLiteral("Avg assets"), fmt_millions(p.average_assets)},
        };
        fill_kv(accruals_, shown_accruals_);
    }
    set_shown(accruals_box_, p.accruals);

    // The first period is taken as the latest one. Null when there are no periods, which leaves
    // the Latest and Currency lines without text.
    const FundamentalsPeriod* newest = p.periods.isEmpty() ? nullptr : &p.periods.front();
    shown_coverage_ = {
        {QStringLiteral("Periods"), QStringLiteral("%1 %2").arg(p.periods.size()).arg(p.period_type).trimmed()},
        {QStringLiteral("Latest"), newest ? newest->period_end : QString()},
        {QStringLiteral("Currency"), newest ? newest->currency : QString()},
        {QStringLiteral("Basis"), QStringLiteral("beginning-of-year assets")},
    };
    fill_kv(coverage_, shown_coverage_);
    set_shown(coverage_box_, true);
    // Clears the stale caption that an earlier failure may have left on these two boxes.
    for (SectionBox* box : {accruals_box_, coverage_box_}) box->set_caption(QString());

    shown_ribbon_ = ribbon_items();
    ribbon_->set_items(shown_ribbon_);
    ribbon_->show();
    write_status();
}

// Builds the ribbon from payload_, which must be set. Absent texts and figures become the dash,
// and a colour is given only where the payload holds the value behind it.
StatItems QscrPanel::ribbon_items() const
{
    const QualityPayload& p = *payload_;
    const qint64 computable = p.computable.value_or(0), total = p.total.value_or(0);
    QString f_colour;
    // Without the test for computable signals, a score of 0 out of 0 would meet the "1 or less"
    // case and turn red although nothing was measured.
    if (p.score && computable > 0) {
        // The limits apply to the score itself, not to its share of the computable signals: 8 of 9
        // is green, 1 of 9 is red, and 7 of 7 keeps the default colour.
        if (*p.score >= 8) f_colour = UP_GREEN;
        else if (*p.score <= 1) f_colour = DOWN_RED;
    }
    QString cut = MISSING_TEXT, cut_colour;
    // Three states: flagged, clear and not known. The last keeps the dash without a colour, so a
    // withheld score does not read as clear.
    if (p.flagged) {
        cut = *p.flagged ? QStringLiteral("flagged") : QStringLiteral("clear");
        cut_colour = *p.flagged ? DOWN_RED : UP_GREEN;
    }
    // The sign is coloured the other way round from a gain: a ratio above zero is red below, while
    // zero or less keeps the default colour.
    const std::optional<double> ratio = p.accrual_ratio;
    auto or_dash = [](const QString& t) { return t.isEmpty() ? MISSING_TEXT : t; };
    return {
        {QStringLiteral("symbol"), or_dash(p.symbol)},
        {QStringLiteral("F-score"), p.score ? QStringLiteral("%1 of %2").arg(*p.score).arg(computable) : MISSING_TEXT, f_colour},
        {QStringLiteral("signals"), QStringLiteral("%1 of %2").arg(computable).arg(total)},
        {QStringLiteral("verdict"), or_dash(p.verdict)},
        {QStringLiteral("M-score"), fmt_signed(p.m_score, 2)},
        {QStringLiteral("vs cutoff"), cut, cut_colour},
        {QStringLiteral("accruals"), ratio ? fmt_signed_pct(*ratio, 1) : MISSING_TEXT,
         ratio && *ratio > 0.0 ? DOWN_RED : QString()},
        {QStringLiteral("periods"), QString::number(p.periods.size())},
        {QStringLiteral("latest"), p.periods.isEmpty() ? MISSING_TEXT : or_dash(p.periods.front().period_end)},
    };
}

// Joins up to three kinds of remark: why the F-score has fewer signals than usual, the payload's
// notes, and the periods covered.
void QscrPanel::write_status()
{
    const QualityPayload& p = *payload_;
    QStringList pieces;
    const qint64 computable = p.computable.value_or(0), total = p.total.value_or(0);
    // Said only when some signals could not be computed. With 8 of 9 the text starts "F-score is
    // out of 8, not 9".
    if (total > 0 && computable < total) {
        QString piece = QStringLiteral("F-score is out of %1, not %2").arg(computable).arg(total);
        QStringList concepts;
        for (const QualitySignal& s : p.checks) {
            // passed is an optional, so this tests whether there is a result, not whether it is a
            // pass. Failed signals are skipped too, since only the unmeasured ones explain the
            // smaller total.
            if (s.passed) continue;
            for (const QString& m : s.missing)
                if (!concepts.contains(m)) concepts << m;
        }
        // Several signals can lack the same line, so the names were gathered without duplicates.
        // If the signals name no missing line, the sentence ends after the two counts.
        if (!concepts.isEmpty()) piece += QStringLiteral(" \u2014 no %1 filed").arg(concepts.join(QStringLiteral(", ")));
        pieces << piece;
    }
    pieces << p.notes;
    const qsizetype n = p.periods.size();
    // The first period may be read only in the other branch, where the list is not empty. One
    // period reads "1 annual period to" its end date, three read "3 annual periods to" the end
    // date of the first in the list.
    if (n == 0)
        pieces << QStringLiteral("no normalized statements for this name");
    else
        pieces << QStringLiteral("%1 %2 period%3 to %4")
                      .arg(n)
                      .arg(p.period_type)
                      .arg(n == 1 ? QString() : QStringLiteral("s"))
                      .arg(p.periods.front().period_end);
    // An answer without periods is readable but has nothing to score, so its status line is shown
    // as an error; missing signals alone do not make it one.
    show_status(pieces.join(SEP), n == 0);
}

}  // namespace functions::company
