/*
 * Shows one central bank's policy rate and inflation on a chart above a table of its rate
 * decisions, and for US a second view with the committee's projections. refresh() clears the
 * stored answers and sends three main requests, plus the projection requests when that view is
 * open; answers land in loaded_, sep_ and decisions_. render_table() and replot() draw from those
 * stores alone, so a change of view can redraw without waiting. The chart waits until all three
 * main parts have answered or failed. The cenb_ functions turn data into rows or text and hold no
 * panel state.
 */
#include "functions/macro/cenb_panel.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "payloads/macro_loader.h"
#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/macro/curve_country_box.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::macro {
namespace {

const QString SEP_VIEW = QStringLiteral("SEP projections");
const QString DECISIONS_VIEW = QStringLiteral("Decisions");
const QString SEP_FFR = QStringLiteral("US.SEP.FFR.MEDIAN");
const QString SEP_FFR_LR = QStringLiteral("US.SEP.FFR.MEDIAN.LR");
const QString DOT_SEPARATOR = QStringLiteral("&nbsp;·&nbsp;");
const QString MISSING = QStringLiteral("—");

QString two(double v) { return QString::number(v, 'f', 2); }

// Nothing for a column the row lacks, so a missing projection stays distinct from a projected
// zero.
std::optional<double> value_of(const SepRow& row, const QString& column)
{
    const auto it = row.values.constFind(column);
    if (it == row.values.constEnd()) return std::nullopt;
    return *it;
}

QString one_decimal(const std::optional<double>& v) { return v ? QString::number(*v, 'f', 1) : MISSING; }

// A range needs both ends: 3.4 and 3.9 print as "3.4 – 3.9", and one end alone prints as a dash.
QString bounds(const SepRow& row, const QString& low, const QString& high)
{
    const auto lo = value_of(row, low);
    const auto hi = value_of(row, high);
    if (!lo || !hi) return MISSING;
    return QStringLiteral("%1 – %2").arg(QString::number(*lo, 'f', 1), QString::number(*hi, 'f', 1));
}

void draw(MultiLineChart& chart, const QString& name, const Series& s, const MultiLineSeriesStyle& style = {})
{
    chart.add_points(name, s, style);
}

// Text cells of a board row, in the row's colour.
ColumnSpec text_column(const QString& key, const QString& title, bool right)
{
    ColumnSpec c{key, title};
    if (right) c.align = QStringLiteral("right");
    c.colour_key = QStringLiteral("colour");
    return c;
}


}  // namespace

// The flag before the target tells whether the inflation series still has to be turned into a
// yearly change by the server. It is false for the keys that end in YOY, which would otherwise be
// transformed twice. The first bank is the default, and pointers from cenb_bank() stay valid
// because the list is never rebuilt.
const QList<CenbBank>& CENB_BANKS()
{
    static const QList<CenbBank> all = {
        {"US", "Federal Reserve", "US.POLICY_RATE", "US.CPI", true, 2.0, "US"},
        {"EA", "European Central Bank", "EA.POLICY_RATE", "EA.CPI.YOY", false, 2.0, "EU"},
        {"GB", "Bank of England", "GB.POLICY_RATE", "GB.CPI.YOY", false, 2.0, "UK"},
        {"NO", "Norges Bank", "NO.POLICY_RATE", "NO.CPI", true, 2.0, "NO"},
        {"CA", "Bank of Canada", "CA.POLICY_RATE", "CA.CPI.YOY", false, 2.0, "CA"},
    };
    return all;
}

const CenbBank* cenb_bank(const QString& code)
{
    for (const CenbBank& b : CENB_BANKS())
        if (b.code == code) return &b;
    return nullptr;
}

// Pairs each stored series with the column name it takes in SepRow::values. cenb_sep_rows() and
// replot() look values up by these names, so a renamed column has to change there too.
const QList<QPair<QString, QString>>& CENB_SEP_YEAR_KEYS()
{
    static const QList<QPair<QString, QString>> all = {
        {"US.SEP.FFR.MEDIAN", "ffr"},        {"US.SEP.FFR.CT.LOW", "ct_low"},  {"US.SEP.FFR.CT.HIGH", "ct_high"},
        {"US.SEP.FFR.RANGE.LOW", "range_low"}, {"US.SEP.FFR.RANGE.HIGH", "range_high"},
        {"US.SEP.GDP.MEDIAN", "gdp"},        {"US.SEP.UNEMP.MEDIAN", "unemp"}, {"US.SEP.PCE.MEDIAN", "pce"},
        {"US.SEP.PCE.CORE.MEDIAN", "core"}};
    return all;
}

// Longer-run series exist here for four columns only; in the longer-run row the tendency, the
// range and core PCE therefore show a dash.
const QList<QPair<QString, QString>>& CENB_SEP_LR_KEYS()
{
    static const QList<QPair<QString, QString>> all = {{"US.SEP.FFR.MEDIAN.LR", "ffr"},
                                                       {"US.SEP.GDP.MEDIAN.LR", "gdp"},
                                                       {"US.SEP.UNEMP.MEDIAN.LR", "unemp"},
                                                       {"US.SEP.PCE.MEDIAN.LR", "pce"}};
    return all;
}

// The union of both lists, nine yearly and four longer-run keys, thirteen in all. Each key must
// appear once, because replot() compares the size of this list with the number of series received
// to tell whether the load is complete.
const QStringList& CENB_SEP_KEYS()
{
    static const QStringList all = [] {
        QStringList keys;
        for (const auto& k : CENB_SEP_YEAR_KEYS())
            if (!keys.contains(k.first)) keys << k.first;
        for (const auto& k : CENB_SEP_LR_KEYS())
            if (!keys.contains(k.first)) keys << k.first;
        return keys;
    }();
    return all;
}

const QString CENB_SEP_NOTE = QStringLiteral(
    "medians only — the individual dots are published as no series anywhere · FRED keeps NO projection history: a "
    "year-ahead line is a rolling three-year window and a target year's projection is dropped once that year is "
    "realized, so what the committee saw for a past year cannot be recovered here · the longer-run medians ARE "
    "retained meeting by meeting · the year-ahead observations are dated in the FUTURE, so they can never read stale "
    "— the meeting-dated longer-run line is the vintage and the freshness canary · realized policy is the EFFECTIVE "
    "fed funds rate, not the target range the committee projects");

// Drops values that are not finite and orders the rest by date; ISO dates sort correctly as text.
// The stable sort keeps points of the same date in the order they came, so code that takes the
// last one gets the last delivered.
QList<QPair<QString, double>> cenb_sep_points(const Series& points)
{
    QList<QPair<QString, double>> out;
    for (const auto& [x, y] : points)
        if (std::isfinite(y)) out.append({::macro::epoch_to_iso(x), y});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// The date of the newest longer-run median stands for the date of the projections, since that
// series is dated by meeting while the yearly ones are dated by the year they project.
std::optional<QString> cenb_sep_vintage(const QMap<QString, Series>& sep)
{
    const auto points = cenb_sep_points(sep.value(SEP_FFR_LR));
    if (points.isEmpty()) return std::nullopt;
    return points.last().first;
}

// Turns the separate series into one row per projected year, with the longer-run row at the end.
// The funds rate median decides which years exist: a date found only in another series gets no
// row.
QList<SepRow> cenb_sep_grid(const QMap<QString, Series>& sep)
{
    QMap<QString, QMap<QString, double>> lines;  // column → date → value
    for (const auto& [key, column] : CENB_SEP_YEAR_KEYS())
        for (const auto& [date, value] : cenb_sep_points(sep.value(key))) lines[column][date] = value;
    QList<SepRow> rows;
    for (const auto& [date, ffr] : cenb_sep_points(sep.value(SEP_FFR))) {
        SepRow row{date.left(4), date, {}, false};
        for (const auto& [key, column] : CENB_SEP_YEAR_KEYS()) {
            // Matched on the full date and not the year, so a series dated on another day of the
            // same year leaves its cell empty.
            const auto& line = lines.value(column);
            if (line.contains(date)) row.values.insert(column, line.value(date));
        }
        rows << row;
    }
    SepRow lr{QStringLiteral("Longer run"), cenb_sep_vintage(sep).value_or(QString()), {}, true};
    for (const auto& [key, column] : CENB_SEP_LR_KEYS()) {
        const auto points = cenb_sep_points(sep.value(key));
        // Each longer-run series gives its own newest value, while the row's date comes from the
        // funds rate series alone.
        if (!points.isEmpty()) lr.values.insert(column, points.last().second);
    }
    // Added last, and only when it has a value: replot() looks for the longer-run row at the end
    // of the grid.
    if (!lr.values.isEmpty()) rows << lr;
    return rows;
}

BoardEntries cenb_decision_rows(const QList<EconomicEvent>& events, const QDate& today)
{
    const QString today_text = today.toString(Qt::ISODate);
    const auto cell = [](const QString& text) { return text.trimmed().isEmpty() ? MISSING : text; };
    BoardEntries rows;
    // Walks the list backwards, so events that come in time order are shown with the latest at the
    // top.
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        const EconomicEvent& e = *it;
        BoardRow row;
        row.set(QStringLiteral("date"), e.ts.left(16).replace(QLatin1Char('T'), QLatin1Char(' ')));
        row.set(QStringLiteral("actual"), cell(e.actual));
        row.set(QStringLiteral("forecast"), cell(e.forecast));
        row.set(QStringLiteral("previous"), cell(e.previous));
        // ISO dates compare as text. A decision dated today is still white; the dim colour starts
        // with tomorrow.
        row.set(QStringLiteral("colour"), e.ts.left(10) > today_text ? AMBER_DIM : WHITE);
        rows << row;
    }
    return rows;
}

BoardEntries cenb_sep_rows(const QList<SepRow>& grid)
{
    BoardEntries rows;
    for (const SepRow& r : grid) {
        BoardRow row;
        const auto ffr = value_of(r, QStringLiteral("ffr"));
        row.set(QStringLiteral("year"), r.year);
        // The funds rate keeps two decimals where the other columns have one: 3.4 prints as 3.40,
        // while a GDP figure of 1.8 stays 1.8.
        row.set(QStringLiteral("ffr"), ffr ? two(*ffr) : MISSING);
        row.set(QStringLiteral("ct"), bounds(r, QStringLiteral("ct_low"), QStringLiteral("ct_high")));
        row.set(QStringLiteral("range"), bounds(r, QStringLiteral("range_low"), QStringLiteral("range_high")));
        for (const char* column : {"gdp", "unemp", "pce", "core"})
            row.set(QString::fromLatin1(column), one_decimal(value_of(r, QString::fromLatin1(column))));
        row.set(QStringLiteral("colour"), r.longer_run ? AMBER_DIM : WHITE);
        rows << row;
    }
    return rows;
}

// Tells a broken answer from one that merely holds no data. An empty list is fine, and a single
// readable point is enough for the whole answer to pass. A list with no readable point passes only
// if at least one entry is a stored gap.
bool cenb_obs_malformed(const Json& answer)
{
    if (!answer.is_object()) return true;
    const Json* list = wire::member(answer, "observations");
    if (!list || !list->is_array()) return true;
    return !list->empty() && ::macro::MacroObservations::from_json(answer).points.empty() &&
           std::none_of(list->begin(), list->end(), [](const Json& o) {
               // A stored gap (a null value on a readable date) is data, not a fault.
               const Json* v = wire::member(o, "value");
               return v && v->is_null() && iso_to_epoch(WireValue(wire::text_or_empty(o, "date")));
           });
}

// Keeps the events whose release time can be read. The answer counts as malformed when it has no
// events array, or when the array has entries and none survives; a partly readable list passes
// with what is left. `malformed` may be null for a caller that does not need to know.
QList<EconomicEvent> cenb_read_events(const Json& answer, bool* malformed)
{
    const Json* list = answer.is_object() ? wire::member(answer, "events") : nullptr;
    QList<EconomicEvent> out;
    for (const EconomicEvent& e : read_economic_events(answer))
        if (e.release_time().isValid()) out << e;
    if (malformed) *malformed = !list || !list->is_array() || (!list->empty() && out.isEmpty());
    return out;
}

QString cenb_span(const QString& colour, const QString& text)
{
    // The text is escaped, so it has to be plain: markup passed in would show as characters. Both
    // places are filled by one arg() call, so a "%1" or "%2" inside the text is not taken for a
    // placeholder.
    return QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(colour, text.toHtmlEscaped());
}

// A figure that is absent drops its whole piece, so the line can shrink to the bank's name.
QString cenb_readout(const CenbBank& bank, const CenbReadout& latest)
{
    QStringList pieces{cenb_span(WHITE, bank.name)};
    if (latest.policy)
        pieces << cenb_span(AMBER_DIM, QStringLiteral("policy ")) + cenb_span(WHITE, two(*latest.policy) + QLatin1Char('%'));
    if (latest.inflation) {
        // The colour looks at distance and not direction: with a target of 2.0, both 1.40 and 2.60
        // are red. An inflation of 2.504 prints as 2.50 and is green, as its gap rounds to 50
        // hundredths.
        const double gap = *latest.inflation - bank.target;
        // Compared on the printed hundredths, so 2.50 against 2.0 is inside and 2.51 outside.
        const bool near = std::abs(std::round(gap * 100.0)) <= 50.0;
        pieces << cenb_span(AMBER_DIM, QStringLiteral("inflation y/y ")) +
                      cenb_span(WHITE, two(*latest.inflation) + QLatin1Char('%')) + QLatin1Char(' ') +
                      cenb_span(AMBER_DIM, QStringLiteral("vs target %1%").arg(QString::number(bank.target, 'f', 0))) +
                      QLatin1Char(' ') +
                      cenb_span(near ? UP_GREEN : DOWN_RED, fmt_signed(gap, 2));
    }
    return pieces.join(DOT_SEPARATOR);
}

// One panel class serves two mnemonics. An entry with a country ties the panel to that bank; CENB
// leaves the choice to the box.
const std::vector<CenbPanel::Options>& CenbPanel::FUNCTIONS()
{
    static const std::vector<Options> all = {{QStringLiteral("CENB"), std::nullopt},
                                             {QStringLiteral("FED"), QStringLiteral("US")}};
    return all;
}

CenbPanel::CenbPanel(ApiClient& api, const Options& options, QWidget* parent) : Panel(api, parent), fixed_(options.country)
{
    set_mnemonic(options.mnemonic);
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("%1 — central bank").arg(options.mnemonic));
    title->setMinimumWidth(title->sizeHint().width());
    QStringList codes;
    for (const CenbBank& b : CENB_BANKS()) codes << b.code;
    // Filled with all banks even when one is fixed, because bank() reads the country from this
    // box. The fixed panel only hides it.
    bank_box_ = make_choice_box(codes, fixed_.value_or(codes.first()), this);
    bank_box_->setObjectName(QStringLiteral("bank_box"));
    // The order matters: in_sep_view() takes index 1 for the projections, and sync_view() uses the
    // same numbers for the pages of tables_.
    view_box_ = make_choice_box({DECISIONS_VIEW, SEP_VIEW}, DECISIONS_VIEW, this);
    view_box_->setObjectName(QStringLiteral("view_box"));
    toolbar->addWidget(bank_box_);
    toolbar->addSpacing(6);
    toolbar->addWidget(view_box_);
    bank_box_->setVisible(!fixed_);

    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("readout"));
    readout_->setTextFormat(Qt::RichText);
    readout_->setWordWrap(true);
    readout_->setOpenExternalLinks(false);
    readout_->setTextInteractionFlags(Qt::NoTextInteraction);
    outer->addWidget(readout_);

    // Built from the panel down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    outer->addWidget(splitter, 1);
    MultiLineOptions chart_options;
    chart_options.date_axis = true;
    chart_ = new MultiLineChart(chart_options, splitter);
    chart_->setObjectName(QStringLiteral("chart"));
    decisions_model_ = new BoardModel({text_column(QStringLiteral("date"), QStringLiteral("Date (UTC)"), false),
                                       text_column(QStringLiteral("actual"), QStringLiteral("Actual"), true),
                                       text_column(QStringLiteral("forecast"), QStringLiteral("Forecast"), true),
                                       text_column(QStringLiteral("previous"), QStringLiteral("Previous"), true)},
                                      this);
    decisions_model_->setObjectName(QStringLiteral("decisions_model"));
    sep_model_ = new BoardModel({text_column(QStringLiteral("year"), QStringLiteral("Year"), false),
                                 text_column(QStringLiteral("ffr"), QStringLiteral("Fed funds"), true),
                                 text_column(QStringLiteral("ct"), QStringLiteral("Central tendency"), true),
                                 text_column(QStringLiteral("range"), QStringLiteral("Full range"), true),
                                 text_column(QStringLiteral("gdp"), QStringLiteral("Real GDP"), true),
                                 text_column(QStringLiteral("unemp"), QStringLiteral("Unemployment"), true),
                                 text_column(QStringLiteral("pce"), QStringLiteral("PCE"), true),
                                 text_column(QStringLiteral("core"), QStringLiteral("Core PCE"), true)},
                                this);
    sep_model_->setObjectName(QStringLiteral("sep_model"));
    tables_ = new QStackedWidget(splitter);
    splitter->addWidget(chart_);
    splitter->addWidget(tables_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({3000, 2000});  // three fifths to the chart from the start, scaled to the height
    // The projections' table is built when that view is first chosen (sync_view).
    decisions_view_ = add_table(decisions_model_);

    note_ = new QLabel(CENB_SEP_NOTE, this);
    note_->setObjectName(QStringLiteral("cenbNote"));
    set_tone(note_, TONE_CAPTION);
    note_->setWordWrap(true);
    outer->addWidget(note_);
    status_ = end_toolbar(outer, toolbar);

    // Connected after both boxes hold their first choice, so construction sends no request.
    connect(bank_box_, &QComboBox::currentIndexChanged, this, [this] {
        sync_view();  // leaving US turns the view back before anything is requested
        reload();
    });
    connect(view_box_, &QComboBox::currentIndexChanged, this, [this] { on_view_changed(); });
    // Comes last because it sets the visibility of the note and the page of the table stack, which
    // must exist by then.
    sync_view();
}

CenbPanel::~CenbPanel() = default;

QLabel* CenbPanel::status_label() const { return status_; }

QAbstractItemModel* CenbPanel::main_model() const { return in_sep_view() ? sep_model_ : decisions_model_; }

// The projections' table is null until sync_view() has built it, so a change of view has to go
// through sync_view() before this is used.
QTableView* CenbPanel::current_view() const { return in_sep_view() ? sep_view_ : decisions_view_; }

const CenbBank& CenbPanel::bank() const
{
    const CenbBank* b = cenb_bank(bank_box_->currentText());
    return b ? *b : CENB_BANKS().first();
}

// Checks the bank as well as the index: just after the user leaves US the view box can still stand
// at 1, and that must not count as the projections view.
bool CenbPanel::in_sep_view() const { return bank().code == QLatin1String("US") && view_box_->currentIndex() == 1; }

// Each call appends a page to the stack, so the order of calls fixes the index: the decisions are
// added in the constructor and become 0, the projections later become 1.
QTableView* CenbPanel::add_table(BoardModel* model)
{
    // In a host of its own that keeps it at its hugged width.
    auto* host = new QWidget(tables_);
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    tables_->addWidget(host);
    QTableView* view = make_table_view(model, {.export_panel = this, .parent = host});
    layout->addWidget(view, 0, Qt::AlignLeft);
    return view;
}

void CenbPanel::sync_view()
{
    // Built before the page is selected below, since index 1 does not exist until then. Later
    // calls find the table and skip this.
    if (in_sep_view() && !sep_view_) sep_view_ = add_table(sep_model_);
    const bool us = bank().code == QLatin1String("US");
    view_box_->setVisible(us);
    if (!us && view_box_->currentIndex() != 0) {
        // Without the blocker, turning the box back would run on_view_changed(), which calls this
        // method again and redraws from the previous bank's data.
        const QSignalBlocker block(view_box_);
        view_box_->setCurrentIndex(0);
    }
    note_->setVisible(in_sep_view());
    tables_->setCurrentIndex(in_sep_view() ? 1 : 0);
}

void CenbPanel::refresh()
{
    // A panel with a fixed bank ignores arguments. Otherwise a known code is used once and
    // cleared, so that it does not override a later choice in the box; the blocker keeps the
    // change from starting a second load.
    if (!fixed_ && !args_.isEmpty()) {
        const QString code = args_.first().trimmed().toUpper();
        if (cenb_bank(code)) {
            const QSignalBlocker block(bank_box_);
            bank_box_->setCurrentText(code);
            args_.clear();
            emit title_changed(display_title());
        }
    }
    loaded_.clear();
    sep_.clear();
    // Forgetting which projections were asked for lets fetch_sep() request them again for this
    // load.
    sep_requested_.clear();
    decisions_.clear();
    errors_.clear();
    last_status_.clear();
    // Needed because the bank may just have changed with its signals blocked, which skips the
    // sync_view() call connected to the box.
    sync_view();
    const CenbBank& b = bank();
    show_status(QStringLiteral("loading %1…").arg(b.name));
    // Counts the policy, inflation and decisions requests below. Set before any of them is sent,
    // so that no answer can count down a value left from the last load. The projections are not
    // counted.
    main_pending_ = 3;
    if (in_sep_view()) fetch_sep();
    const QString policy = b.policy;
    request(QStringLiteral("policy"), ::macro::observations_path(policy), {{QStringLiteral("from"), CENB_HISTORY_FROM}},
            [this, policy](const Json& a) { obs_arrived(QStringLiteral("policy"), policy, a); });
    QueryParams inflation_params{{QStringLiteral("from"), CENB_HISTORY_FROM}};
    // Only for series stored as levels; the server then returns the change on the year.
    if (b.yoy) inflation_params.append({QStringLiteral("transform"), QStringLiteral("yoy")});
    const QString inflation = b.inflation;
    request(QStringLiteral("inflation"), ::macro::observations_path(inflation), inflation_params,
            [this, inflation](const Json& a) { obs_arrived(QStringLiteral("inflation"), inflation, a); });
    const QDate today = app_clock::now_utc().date();
    request(QStringLiteral("decisions"), QStringLiteral("/v1/events/economic"),
            {{QStringLiteral("country"), b.events_country},
             {QStringLiteral("q"), CENB_DECISIONS_QUERY},
             {QStringLiteral("from"), today.addDays(-CENB_DECISIONS_BACK_DAYS).toString(Qt::ISODate)},
             {QStringLiteral("to"), today.addDays(CENB_DECISIONS_AHEAD_DAYS).toString(Qt::ISODate)},
             {QStringLiteral("limit"), CENB_CALENDAR_LIMIT}},
            [this](const Json& a) { render_decisions(a); });
}

void CenbPanel::request(const QString& part, const QString& path, const QueryParams& params,
                        std::function<void(const Json&)> done)
{
    QUrlQuery query;
    for (const auto& [k, v] : params) query.addQueryItem(k, v.toString());
    issued_ << path + QLatin1Char('?') + query.toString(QUrl::FullyDecoded);
    api().get(*this, path, params, std::move(done), [this, part](const ApiError& e) {
        part_failed(part, e.text());
        // A failed main part counts as done as well, or one error would keep the chart from being
        // drawn with what did arrive. Projections stay out of the count, which covers three
        // requests only.
        if (part != QLatin1String("projections")) main_part_done();
    });
}

void CenbPanel::main_part_done()
{
    // Held at zero, so an extra call cannot push the count below it and block the redraw.
    if (main_pending_ > 0) --main_pending_;
    if (main_pending_ == 0) replot_turn_.request();
}

void CenbPanel::on_api_error(const ApiError& error) { part_failed(QString(), error.text()); }

void CenbPanel::part_failed(const QString& part, const QString& error)
{
    // The part name in front is also read by replot(), which looks for errors that start with
    // "projections:".
    const QString text = part.isEmpty() ? error : QStringLiteral("%1: %2").arg(part, error);
    // Equal texts are kept once, so many projection requests failing in the same way add one
    // message.
    if (!errors_.contains(text)) errors_ << text;
    QString shown = errors_.join(QStringLiteral(" · "));
    if (!last_status_.isEmpty()) shown += QStringLiteral(" · ") + last_status_;
    show_status(shown, true);
}

void CenbPanel::set_status(const QString& text)
{
    // Stored so that part_failed() can append it when a failure arrives after this status.
    last_status_ = text;
    // A failure of this load stays in front, in the error colour, until the next load.
    if (!errors_.isEmpty())
        show_status(errors_.join(QStringLiteral(" · ")) + QStringLiteral(" · ") + text, true);
    else
        show_status(text);
}

void CenbPanel::fetch_sep()
{
    for (const QString& key : CENB_SEP_KEYS()) {
        // Keys are marked when sent and not when answered, so switching between the views does not
        // repeat requests. A key that failed is therefore not asked for again until the next
        // refresh().
        if (sep_requested_.contains(key)) continue;
        sep_requested_.insert(key);
        request(QStringLiteral("projections"), ::macro::observations_path(key), {},
                [this, key](const Json& a) { sep_arrived(key, a); });
    }
}

void CenbPanel::obs_arrived(const QString& part, const QString& key, const Json& answer)
{
    // Reported but not left early: the points are stored, empty if none could be read, and the
    // part must still be counted as done.
    if (cenb_obs_malformed(answer)) part_failed(part, QStringLiteral("malformed answer"));
    loaded_.insert(key, ::macro::MacroObservations::from_json(answer).points);
    main_part_done();
}

void CenbPanel::sep_arrived(const QString& key, const Json& answer)
{
    if (cenb_obs_malformed(answer)) part_failed(QStringLiteral("projections"), QStringLiteral("malformed answer"));
    // Stored even when the user has gone back to the decisions, so the projections are at hand on
    // the next change of view. Only the drawing is skipped when they are not on screen.
    sep_.insert(key, ::macro::MacroObservations::from_json(answer).points);
    if (!in_sep_view()) return;
    table_turn_.request();
    replot_turn_.request();
}

void CenbPanel::render_decisions(const Json& answer)
{
    bool malformed = false;
    decisions_ = cenb_read_events(answer, &malformed);
    // Goes on after a malformed answer so that the table is drawn from the list as read and the
    // count for the chart still goes down.
    if (malformed) part_failed(QStringLiteral("decisions"), QStringLiteral("malformed answer"));
    table_turn_.request();
    main_part_done();
}

void CenbPanel::on_view_changed()
{
    // First, because it builds the projections' table that render_table() needs. The draws that
    // follow use whatever has been stored so far, and projection answers still on their way
    // trigger their own redraws.
    sync_view();
    if (in_sep_view()) fetch_sep();
    render_table();
    replot();
}

void CenbPanel::render_table()
{
    // This call does the work of a request still waiting, so that request is dropped.
    table_turn_.cancel();
    if (in_sep_view()) {
        sep_model_->set_rows(cenb_sep_rows(cenb_sep_grid(sep_)));
    } else {
        decisions_model_->set_rows(cenb_decision_rows(decisions_, app_clock::now_utc().date()));
    }
    // Runs after the rows are set, because the column widths depend on them. hug_columns() can
    // return an empty operation, hence the test.
    if (const HugOperation hug = hug_columns(current_view())) hug();
}

// Rebuilds the chart, the status and the readout from the stored answers. The policy rate appears
// in both views; the decisions view adds inflation, the projections view the median, the range and
// the longer-run level.
void CenbPanel::replot()
{
    replot_turn_.cancel();
    const CenbBank& b = bank();
    const bool sep = in_sep_view();
    chart_->clear_series();
    CenbReadout latest;
    const Series policy = loaded_.value(b.policy);
    if (!policy.empty()) {
        draw(*chart_, QStringLiteral("%1 (%)").arg(b.policy), policy);
        // The last point is taken as the latest, which relies on the series being in time order.
        latest.policy = policy.back().second;
    }
    // Collects the first and last time of each series drawn, so that the horizontal lines can
    // later run from the smallest to the largest of them.
    std::vector<double> xs;
    if (!policy.empty()) xs = {policy.front().first, policy.back().first};
    if (!sep) {
        const Series inflation = loaded_.value(b.inflation);
        if (!inflation.empty()) {
            MultiLineSeriesStyle dashed;
            dashed.dashed = true;
            draw(*chart_, QStringLiteral("%1 y/y (%)").arg(b.inflation), inflation, dashed);
            latest.inflation = inflation.back().second;
            xs.push_back(inflation.front().first);
            xs.push_back(inflation.back().first);
        }
    } else {
        const QList<SepRow> grid = cenb_sep_grid(sep_);
        const auto path = [&](const QString& column) {
            Series s;
            for (const SepRow& r : grid) {
                // The longer-run row is dated by meeting and belongs to no projected year, so as a
                // point it would bend the path; it is drawn as a level line below.
                if (r.longer_run) continue;
                const auto v = value_of(r, column);
                const auto x = iso_to_epoch(WireValue(r.date));
                if (v && x) s.emplace_back(*x, *v);
            }
            return s;
        };
        const Series median = path(QStringLiteral("ffr"));
        const Series high = path(QStringLiteral("range_high"));
        const Series low = path(QStringLiteral("range_low"));
        MultiLineSeriesStyle marked;
        marked.symbols = true;
        MultiLineSeriesStyle dashed;
        dashed.dashed = true;
        if (!median.empty()) draw(*chart_, QStringLiteral("SEP median (year-end)"), median, marked);
        if (!high.empty()) draw(*chart_, QStringLiteral("SEP range, high"), high, dashed);
        if (!low.empty()) draw(*chart_, QStringLiteral("SEP range, low"), low, dashed);
        for (const Series* s : {&median, &high, &low})
            if (!s->empty()) {
                xs.push_back(s->front().first);
                xs.push_back(s->back().first);
            }
        // The level line needs a span, so it is drawn only when some other series has given one.
        if (!grid.isEmpty() && grid.last().longer_run && !xs.empty()) {
            if (const auto lr = value_of(grid.last(), QStringLiteral("ffr"))) {
                const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
                MultiLineSeriesStyle dotted;
                dotted.dashed = true;
                dotted.width = 1.0;
                dotted.color = WHITE;
                draw(*chart_, QStringLiteral("longer run %1").arg(two(*lr)), {{*lo, *lr}, {*hi, *lr}}, dotted);
            }
        }
    }
    // The target line does not count as data: with nothing else plotted there is no span for it,
    // and the chart stays empty.
    if (chart_->series_count() > 0 && !xs.empty()) {
        const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
        MultiLineSeriesStyle target;
        target.dashed = true;
        target.width = 1.0;
        target.color = AMBER_DIM;
        draw(*chart_, QStringLiteral("target %1%").arg(QString::number(b.target, 'f', 0)),
             {{*lo, b.target}, {*hi, b.target}}, target);
        chart_->autofit();
    }

    const auto projections_failed = [&] {
        return std::any_of(errors_.cbegin(), errors_.cend(),
                           [](const QString& e) { return e.startsWith(QLatin1String("projections:")); });
    };
    // A failed projection never arrives, so the total could not be reached and the loading text
    // would stay for good. After such a failure the years that did arrive are counted instead.
    // With 5 series in, the text reads "loading projections · 5 of 13".
    if (sep && sep_.size() < CENB_SEP_KEYS().size() && !projections_failed()) {
        // Until every projection line is in, a half-filled grid is not the projection.
        set_status(QStringLiteral("loading projections · %1 of %2").arg(sep_.size()).arg(CENB_SEP_KEYS().size()));
    } else if (sep) {
        int years = 0;
        for (const SepRow& r : cenb_sep_grid(sep_))
            if (!r.longer_run) ++years;
        set_status(QStringLiteral("%1 projected years · SEP of %2 · no projection history is retained")
                       .arg(years)
                       .arg(cenb_sep_vintage(sep_).value_or(QStringLiteral("unknown date"))));
    } else {
        // Counted by hand because the chart's own count would include the target line: policy and
        // inflation both drawn give 2, not 3.
        int plotted = 0;
        if (!policy.empty()) ++plotted;
        if (latest.inflation) ++plotted;
        set_status(QStringLiteral("%1 series plotted · %2 decisions").arg(plotted).arg(decisions_.size()));
    }
    // Inflation is read only in the decisions view, so in the projections view the readout shows
    // the bank and its policy rate.
    readout_->setText(cenb_readout(b, latest));
}

}  // namespace functions::macro
