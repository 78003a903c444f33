/*
 * Loads one country's money-market figures through several independent requests and puts each
 * answer in its own place: the rate strip, the curve line, the meeting line or the chart.
 * refresh() clears the state of the last load, reads the country's entry from the board table and
 * sends the requests; their answers may arrive in any order. Failures collect in errors_ and stay
 * ahead of the latest normal status until the next refresh(). The btmm_ functions build the rich
 * text from data alone, without touching the panel.
 */
#include "functions/macro/btmm_panel.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/macro/cenb_panel.h"
#include "functions/macro/curve_country_box.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

namespace functions::macro {
namespace {

// The separators are markup and are joined outside cenb_span(), which escapes its text and would
// show the entities as letters.
const QString PIECE_SEPARATOR = QStringLiteral(" &nbsp;·&nbsp; ");
const QString CELL_SEPARATOR = QStringLiteral(" &nbsp; ");
const QString NBSP = QStringLiteral("&nbsp;");

QLabel* rich_line()
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Builds one caption, title, figure and date. A key with no row still gives a piece: the key
// stands in for the title, a dash for the figure, and the date is empty. A value of 4.3 prints as
// 4.30%, in red when the row is stale.
QString strip_piece(const QString& caption, const QString& key, const QHash<QString, ::macro::MacroLatestRow>& rows)
{
    const auto it = rows.constFind(key);
    const ::macro::MacroLatestRow* row = it == rows.constEnd() ? nullptr : &*it;
    const QString title = row && !row->title.isEmpty() ? row->title : key;
    const std::optional<double> value = row ? row->value : std::nullopt;
    const QString figure = value ? QString::number(*value, 'f', 2) + QLatin1Char('%') : QStringLiteral("—");
    QString piece = cenb_span(AMBER_DIM, caption + QLatin1Char(':')) + QLatin1Char(' ') + cenb_span(WHITE, title) +
                    QLatin1Char(' ') + cenb_span(row && row->stale ? DOWN_RED : WHITE, figure);
    piece += QLatin1Char(' ') + cenb_span(AMBER_DIM, row ? row->date : QString());
    return piece;
}

}  // namespace

// Built on first use and kept for the life of the program, so pointers from btmm_board() stay
// valid. The first entry is the default country. The calendar's country code can differ from the
// board's: EA asks for EU and GB for UK.
const QList<BtmmBoard>& BTMM_BOARDS()
{
    static const QList<BtmmBoard> all = {
        {"US", "US.POLICY_RATE", QStringLiteral("US.SOFR"), QStringLiteral("US"), "US"},
        {"EA", "EA.POLICY_RATE", QStringLiteral("EA.ESTR"), QStringLiteral("EA"), "EU"},
        {"GB", "GB.POLICY_RATE", QStringLiteral("GB.SONIA"), std::nullopt, "UK"},
        {"NO", "NO.POLICY_RATE", QStringLiteral("NO.NOWA"), QStringLiteral("NO"), "NO"},
        {"CA", "CA.POLICY_RATE", std::nullopt, QStringLiteral("CA"), "CA"},
    };
    return all;
}

// Matches by case and returns null for an unknown code, which refresh() uses to test an argument.
const BtmmBoard* btmm_board(const QString& code)
{
    for (const BtmmBoard& b : BTMM_BOARDS())
        if (b.code == code) return &b;
    return nullptr;
}

QString btmm_strip(const BtmmBoard& board, const QHash<QString, ::macro::MacroLatestRow>& rows)
{
    QStringList pieces{strip_piece(QStringLiteral("policy"), board.policy, rows)};
    if (board.reference)
        pieces << strip_piece(QStringLiteral("overnight"), *board.reference, rows);
    else
        pieces << cenb_span(AMBER_DIM, QStringLiteral("overnight:")) + QLatin1Char(' ') +
                      cenb_span(WHITE, QStringLiteral("no cataloged benchmark"));
    return pieces.join(PIECE_SEPARATOR);
}

QString btmm_no_curve(const QString& country)
{
    return cenb_span(AMBER_DIM, QStringLiteral("short curve:")) + QLatin1Char(' ') +
           cenb_span(WHITE, QStringLiteral("no ingested sovereign curve for %1").arg(country));
}

QString btmm_short_curve(const CurveSnapshot& snapshot)
{
    QStringList cells;
    // Keeps the snapshot's order and leaves out tenors with no rate. The limit is inclusive: a
    // 24-month point at 3.5 prints as "24m 3.50", a 36-month point is dropped.
    for (const CurvePoint& p : snapshot.points)
        if (p.tenor_months <= BTMM_SHORT_END_MONTHS && p.rate)
            cells << cenb_span(AMBER_DIM, QStringLiteral("%1m").arg(p.tenor_months)) + QLatin1Char(' ') +
                         cenb_span(WHITE, QString::number(*p.rate, 'f', 2));
    if (cells.isEmpty())
        return cenb_span(AMBER_DIM, QStringLiteral("short curve:")) + QLatin1Char(' ') +
               cenb_span(WHITE, QStringLiteral("no tenors ≤ 24m stored"));
    return cenb_span(AMBER_DIM, QStringLiteral("short curve (%1):").arg(snapshot.date)) + QLatin1Char(' ') +
           cells.join(CELL_SEPARATOR);
}

QString btmm_meeting(const QList<EconomicEvent>& events)
{
    const QString caption = cenb_span(AMBER_DIM, QStringLiteral("next decision:")) + QLatin1Char(' ');
    if (events.isEmpty()) return caption + cenb_span(WHITE, QStringLiteral("none scheduled in the next 6 months"));
    // Takes the first event as the next one without sorting, so the list has to come in time
    // order.
    const EconomicEvent& e = events.first();
    // Sixteen characters reach to the minute, as in YYYY-MM-DDThh:mm; seconds and whatever follows
    // are cut, and no time zone conversion is made.
    QString when = e.ts.left(16);
    when.replace(QLatin1Char('T'), QLatin1Char(' '));
    QString text = caption + cenb_span(WHITE, QStringLiteral("%1 — %2 UTC").arg(e.event, when));
    if (!e.forecast.trimmed().isEmpty()) text += QLatin1Char(' ') + NBSP + cenb_span(WHITE, QStringLiteral("fcst %1").arg(e.forecast));
    if (!e.previous.trimmed().isEmpty()) text += QLatin1Char(' ') + NBSP + cenb_span(WHITE, QStringLiteral("prev %1").arg(e.previous));
    return text;
}

BtmmPanel::BtmmPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("BTMM — money markets"));
    title->setMinimumWidth(title->sizeHint().width());
    QStringList codes;
    for (const BtmmBoard& b : BTMM_BOARDS()) codes << b.code;
    country_box_ = make_choice_box(codes, codes.first());
    country_box_->setObjectName(QStringLiteral("country_box"));
    toolbar->addWidget(country_box_);

    strip_ = rich_line();
    strip_->setObjectName(QStringLiteral("strip"));
    curve_ = rich_line();
    curve_->setObjectName(QStringLiteral("curve_line"));
    meeting_ = rich_line();
    meeting_->setObjectName(QStringLiteral("meeting_line"));
    outer->addWidget(strip_);
    outer->addWidget(curve_);
    outer->addWidget(meeting_);
    MultiLineOptions options;
    options.date_axis = true;
    chart_ = new MultiLineChart(options);
    chart_->setObjectName(QStringLiteral("chart"));
    outer->addWidget(chart_, 1);
    status_ = end_toolbar(outer, toolbar);

    // Connected after the box has its first choice, so building the panel sends no request.
    connect(country_box_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
}

BtmmPanel::~BtmmPanel() = default;

QLabel* BtmmPanel::status_label() const { return status_; }

// Falls back to the first board, so callers always have an entry to work with.
const BtmmBoard& BtmmPanel::board() const
{
    const BtmmBoard* b = btmm_board(country_box_->currentText());
    return b ? *b : BTMM_BOARDS().first();
}

void BtmmPanel::refresh()
{
    // A known code is used once and then cleared; left in place, it would override the user's
    // later choice in the box at the next refresh. An unknown code leaves the box as it is.
    if (!args_.isEmpty()) {
        const QString code = args_.first().trimmed().toUpper();
        if (btmm_board(code)) {
            // Without the blocker the change would call reload() from inside this refresh.
            const QSignalBlocker block(country_box_);
            country_box_->setCurrentText(code);
            args_.clear();
            emit title_changed(display_title());
        }
    }
    loaded_.clear();
    errors_.clear();
    last_status_.clear();
    chart_->clear_series();
    show_status(QStringLiteral("loading…"));
    const BtmmBoard& b = board();
    // One UTC date serves both windows: the history starts 1830 days before it, and the calendar
    // runs from it to 183 days ahead.
    const QDate today = app_clock::now_utc().date();

    // Both keys share one request for the latest values, but each has its own request for its
    // history.
    QStringList keys{b.policy};
    if (b.reference) keys << *b.reference;
    request(QStringLiteral("latest"), QStringLiteral("/v1/macro/latest"), {{QStringLiteral("keys"), keys.join(QLatin1Char(','))}},
            [this](const Json& a) { render_strip(a); });
    const QString from = today.addDays(-BTMM_HISTORY_DAYS).toString(Qt::ISODate);
    for (const QString& key : keys)
        request(QStringLiteral("history"), ::macro::observations_path(key), {{QStringLiteral("from"), from}},
                [this, key](const Json& a) { obs_arrived(key, a); });
    if (b.curve) {
        const std::optional<QString> path = curve_path(*b.curve);
        if (path)
            request(QStringLiteral("curve"), *path, {}, [this](const Json& a) { render_curve(a); },
                    [this](const ApiError&) {
                        // This request brings its own failure handler, so a failed curve is told
                        // in its line and does not enter errors_.
                        curve_->setText(cenb_span(AMBER_DIM, QStringLiteral("short curve:")) + QLatin1Char(' ') +
                                        cenb_span(WHITE, QStringLiteral("no curve data")));
                    });
    } else {
        curve_->setText(btmm_no_curve(b.code));
    }
    request(QStringLiteral("calendar"), QStringLiteral("/v1/events/economic"),
            {{QStringLiteral("country"), b.events_country},
             {QStringLiteral("q"), BTMM_DECISIONS_QUERY},
             {QStringLiteral("from"), today.toString(Qt::ISODate)},
             {QStringLiteral("to"), today.addDays(BTMM_AHEAD_DAYS).toString(Qt::ISODate)}},
            [this](const Json& a) { render_meeting(a); });
}

// Records the query, then sends it. Without a handler of its own, a failure goes to part_failed()
// under the part's name.
void BtmmPanel::request(const QString& part, const QString& path, const QueryParams& params,
                        std::function<void(const Json&)> done, std::function<void(const ApiError&)> failed)
{
    QUrlQuery query;
    for (const auto& [k, v] : params) query.addQueryItem(k, v.toString());
    // Decoded so that the record reads as plain text. A request with no parameters is recorded as
    // its path with a bare "?" at the end.
    issued_ << path + QLatin1Char('?') + query.toString(QUrl::FullyDecoded);
    ErrorFn on_error = failed ? ErrorFn(std::move(failed))
                              : ErrorFn([this, part](const ApiError& e) { part_failed(part, e.text()); });
    api().get(*this, path, params, std::move(done), std::move(on_error));
}

void BtmmPanel::on_api_error(const ApiError& error) { part_failed(QString(), error.text()); }

void BtmmPanel::part_failed(const QString& part, const QString& error)
{
    const QString text = part.isEmpty() ? error : QStringLiteral("%1: %2").arg(part, error);
    // The same text is kept once: two histories that both fail as malformed give a single
    // "history: malformed answer".
    if (!errors_.contains(text)) errors_ << text;
    QString shown = errors_.join(QStringLiteral(" · "));
    if (!last_status_.isEmpty()) shown += QStringLiteral(" · ") + last_status_;
    show_status(shown, true);
}

void BtmmPanel::set_status(const QString& text)
{
    // Kept so that a failure arriving later can put itself in front of this text; either order of
    // arrival gives the same line.
    last_status_ = text;
    // A failure of this load stays in front, in the error colour, until the next load.
    if (!errors_.isEmpty())
        show_status(errors_.join(QStringLiteral(" · ")) + QStringLiteral(" · ") + text, true);
    else
        show_status(text);
}

void BtmmPanel::render_strip(const Json& answer)
{
    strip_values_.clear();
    if (answer.is_array())
        for (const Json& row : answer)
            if (auto r = ::macro::MacroLatestRow::from_json(row)) strip_values_.insert(r->key, std::move(*r));
    // An empty array is a valid answer and gives dashes in the strip. It counts as malformed when
    // it is no array, or when it has rows and none of them can be read; a few unreadable rows
    // among good ones are passed over.
    if (!answer.is_array() || (!answer.empty() && strip_values_.isEmpty())) {
        part_failed(QStringLiteral("latest"), QStringLiteral("malformed answer"));
        return;
    }
    strip_->setText(btmm_strip(board(), strip_values_));
}

void BtmmPanel::obs_arrived(const QString& key, const Json& answer)
{
    if (cenb_obs_malformed(answer)) part_failed(QStringLiteral("history"), QStringLiteral("malformed answer"));
    loaded_.insert(key, ::macro::MacroObservations::from_json(answer).points);
    // Each history answer redraws the chart from all that has arrived. The policy rate is drawn
    // first and solid, the benchmark second and dashed, whichever answer came first.
    chart_->clear_series();
    const BtmmBoard& b = board();
    QStringList order{b.policy};
    if (b.reference) order << *b.reference;
    for (const QString& k : order) {
        const Series s = loaded_.value(k);
        // A history that has not arrived and one with no points look alike here, and neither
        // counts as plotted.
        if (s.empty()) continue;
        MultiLineSeriesStyle style;
        style.dashed = k != b.policy;
        chart_->add_points(k, s, style);
    }
    if (chart_->series_count() > 0) chart_->autofit();
    set_status(QStringLiteral("%1 series plotted").arg(chart_->series_count()));
}

void BtmmPanel::render_curve(const Json& answer) { curve_->setText(btmm_short_curve(read_curve_snapshot(answer))); }

void BtmmPanel::render_meeting(const Json& answer)
{
    bool malformed = false;
    const QList<EconomicEvent> events = cenb_read_events(answer, &malformed);
    // A malformed answer leaves the meeting line alone, because an empty list would read as "none
    // scheduled".
    if (malformed) {
        part_failed(QStringLiteral("calendar"), QStringLiteral("malformed answer"));
        return;
    }
    meeting_->setText(btmm_meeting(events));
}

}  // namespace functions::macro
