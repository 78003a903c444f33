/*
 * Shows the economic releases of a date window in bands by day, with a summary rail and the next
 * release that has no actual yet. refresh() builds the query from the chosen range, render()
 * checks and stores the answer and refills the country box, and apply_filter() draws the table,
 * the figures and the rail from the stored events. A change of country runs only that last step.
 * The failed_ flag links them: it keeps a redraw of older events from covering an error on the
 * status line.
 */
#include "functions/news/econ_calendar_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/app_clock.h"
#include "functions/news/calendar_frame.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/rail_scroll.h"
#include "widgets/status_placement.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::news {

namespace eco {

namespace {

// Gives the column lambdas that call it a QVariant result, the same type figure_colour() and
// surprise_colour() return.
QVariant constant(const QString& colour) { return colour; }

// Tests the text and not the value: an actual of "0" is a printed figure and shows white, while an
// empty one is muted.
QVariant figure_colour(const QVariant& raw)
{
    return raw.toString().isEmpty() ? QVariant(MUTED) : QVariant(WHITE);
}

}  // namespace

QString surprise_text(const QVariant& raw)
{
    const std::optional<double> v = to_float(raw);
    // A value that does not read as a number shows the missing text, never a zero that could pass
    // for a release in line with its forecast.
    return v ? fmt_signed(*v, 2) : MISSING_TEXT;
}

QVariant surprise_colour(const QVariant& raw)
{
    const std::optional<double> v = to_float(raw);
    if (!v) return MUTED;
    // Zero falls on the green side here, while apply_filter() counts it as in line: an actual of
    // 3.1 against a forecast of 3.1 gives 0 and reads green.
    return *v >= 0 ? UP_GREEN : DOWN_RED;
}

// Measures each label in bold, which is wider than the normal weight, and reserves that width in
// advance. Of the 22 px added, 16 are the padding of both sides; a label 30 px wide in bold gets
// at least 52 px. A larger minimum already set on the button is kept.
void keep_checked_labels_whole(const QList<ElidedButton*>& buttons)
{
    for (ElidedButton* b : buttons) {
        QFont bold = b->font();
        bold.setBold(true);
        // The tool look's padding (8 px a side) and border, and a little air.
        b->setMinimumWidth(std::max(b->minimumWidth(), QFontMetrics(bold).horizontalAdvance(b->text()) + 22));
    }
}

// The keys must stay the same as those release_row() fills, so change the two together. Only the
// surprise column has a formatter, because it alone holds a computed number.
ColumnSpecs release_columns()
{
    const QString right = QStringLiteral("right");
    return {ColumnSpec{QStringLiteral("time"), QStringLiteral("Time (UTC)")},
            ColumnSpec{.key = QStringLiteral("country"), .title = QStringLiteral("Ctry"),
                       .foreground = [](const QVariant&) { return constant(WHITE); }},
            ColumnSpec{QStringLiteral("event"), QStringLiteral("Event")},
            ColumnSpec{.key = QStringLiteral("actual"), .title = QStringLiteral("Actual"), .align = right,
                       .foreground = figure_colour},
            ColumnSpec{.key = QStringLiteral("forecast"), .title = QStringLiteral("Fcst"), .align = right,
                       .foreground = [](const QVariant&) { return constant(DIM_TEXT); }},
            ColumnSpec{.key = QStringLiteral("previous"), .title = QStringLiteral("Prev"), .align = right,
                       .foreground = [](const QVariant&) { return constant(DIM_TEXT); }},
            ColumnSpec{.key = QStringLiteral("surprise"), .title = QStringLiteral("Surp"), .align = right,
                       .formatter = surprise_text, .foreground = surprise_colour}};
}

BoardRow release_row(const EconomicEvent& event, const ReleaseStamp& stamp)
{
    // The surprise goes into the row as a bare number, which surprise_text() and surprise_colour()
    // both read. When the two figures cannot be compared the cell holds an unset value.
    const std::optional<double> s = surprise(event.actual, event.forecast);
    return BoardRow{{QStringLiteral("time"), stamp.time},
                    {QStringLiteral("country"), event.country},
                    {QStringLiteral("event"), event_text(event)},
                    {QStringLiteral("actual"), event.actual},
                    {QStringLiteral("forecast"), event.forecast},
                    {QStringLiteral("previous"), event.previous},
                    {QStringLiteral("surprise"), s ? QVariant(*s) : QVariant()}};
}

}  // namespace eco

namespace {

const QString ALL = QStringLiteral("all");

const QString FOOTNOTE = QStringLiteral(
    "a release with no actual has not printed yet and reads dim — the feed carries no status field, so an empty cell "
    "is the only honest signal and a stamp in the past does not mean a number arrived · Surp is actual \u2212 "
    "forecast, computed only where both parse as the same kind of number, so a percent against a thousands figure "
    "stays blank rather than wrong — and it carries the release's own unit, so a payrolls beat of +12.00 (thousand) "
    "and a CPI beat of +0.20 (points) do not compare down the column, which is why nothing here ranks them · the "
    "count in each date band is that day's releases · an event name carries its comparison and period because the "
    "calendar stores one row per comparison · the whole window is one daily-ingested fetch, zero provider quota; the "
    "country filter is local · Ctrl+E exports the board · ECO US filters to one country");

// Only 1 takes the singular: "1 release", but "0 releases" and "3 releases".
QString releases_stat(int n) { return QStringLiteral("%1 release%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")); }

}  // namespace

EconCalendarPanel::EconCalendarPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    // The same default checks the range button below, so the first request and the highlighted
    // button agree before anything is clicked.
    range_ = DEFAULT_CALENDAR_RANGE;
    frame_ = begin_panel(this, QStringLiteral("ECO — Economic Calendar"));
    // The title's preferred width becomes its minimum, so the layout cannot squeeze it when the
    // toolbar is crowded.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("country")));
    country_ = new QComboBox;
    country_->setObjectName(QStringLiteral("country_box"));
    country_->setEditable(false);
    country_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    country_->addItem(ALL);
    frame_.toolbar->addWidget(country_);
    QStringList labels;
    for (const CalendarRange& r : CALENDAR_RANGES()) labels << r.label;
    auto [group, buttons] = make_button_group(this, labels, {.checked = DEFAULT_CALENDAR_RANGE, .keep_text = true});
    ranges_ = group;
    ranges_->setObjectName(QStringLiteral("range_group"));
    eco::keep_checked_labels_whole(buttons);
    for (ElidedButton* b : buttons) frame_.toolbar->addWidget(b);
    // The leading :: is needed because the new variable already hides the function of the same
    // name inside its own initialiser.
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(reload_button);

    model_ = new BoardModel(eco::release_columns(), this);
    model_->setObjectName(QStringLiteral("board_model"));
    table_ = make_table_view(model_, {.export_panel = this});
    table_->setObjectName(QStringLiteral("board_view"));
    hug_sideways(table_, 360);
    // In a column of its own, so that the hugged board keeps to the left at its width.
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(table_, 1);
    frame_.add_board(body, 3);

    // Five lines, one for each entry apply_filter() passes to fill_kv().
    auto [window_box, window_labels] = kv_box(QStringLiteral("Window"), 5);
    window_box->setObjectName(QStringLiteral("window_block"));
    window_ = window_labels;
    auto* next_event = new ElidedLabel;
    next_event->setObjectName(QStringLiteral("ecoNextEvent"));
    auto* next_time = new ElidedLabel;
    next_time->setObjectName(QStringLiteral("ecoNextTime"));
    next_event_ = next_event;
    next_event_->setObjectName(QStringLiteral("next_event_label"));
    next_time_ = next_time;
    next_time_->setObjectName(QStringLiteral("next_time_label"));
    ScrollingRail rail = scrolling_rail(220);
    rail.blocks->addWidget(block_row({window_box}));
    rail.blocks->addWidget(block_row({side_block(QStringLiteral("Next up"), {next_event, next_time})}));
    rail.blocks->addStretch(1);
    frame_.add_side(rail.area, 1);
    status_ = end_panel(frame_, FOOTNOTE);
    keep_status_whole(this, frame_.outer, frame_.toolbar, status_);
    // Two dates of ten characters and the three of " → " make 23.
    frame_.ribbon()->set_min_cell_chars(23);  // the span's two dates stay whole

    connect(ranges_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        // The button's text is itself the range name that refresh() hands to calendar_window(), so
        // the labels cannot be reworded apart from the ranges. The signal comes from clicks alone,
        // and clicking the range already chosen loads it again.
        range_ = button->text();
        reload();
    });
    connect(country_, &QComboBox::currentTextChanged, this, [this] { apply_filter(); });
    start_calendar_timer(this);
}

QLabel* EconCalendarPanel::status_label() const { return status_; }

// Takes the first argument as a country, so " us " selects "US". Without an argument the present
// choice stays. The security is ignored, and the base class is given none.
void EconCalendarPanel::set_context(const std::optional<SecuritySummary>&, const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        const QString country = arguments.front().trimmed().toUpper();
        if (!country.isEmpty()) {
            // Without the blocker, selecting the country would run apply_filter() on the events of
            // the earlier load.
            const QSignalBlocker quiet(country_);
            // The box is not editable, so setCurrentText() can only select an entry that exists. A
            // country not listed yet has to be added first.
            if (country_->findText(country) < 0) country_->addItem(country);
            country_->setCurrentText(country);
        }
    }
    Panel::set_context(std::nullopt, arguments);
}

void EconCalendarPanel::refresh()
{
    const QueryParams params = calendar_window(range_, app_clock::today());
    // The span shown above the board is read back from the query, so it states the dates that were
    // asked for.
    for (const auto& [key, value] : params) {
        if (key == QLatin1String("from")) span_from_ = value.toString();
        if (key == QLatin1String("to")) span_to_ = value.toString();
    }
    last_params_ = params;
    // Cleared with each request; left set, it would keep apply_filter() from writing the counts
    // once a good answer arrives.
    failed_ = false;
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/events/economic"), params, [this](const Json& answer) { render(answer); },
              [this](const ApiError& error) {
                  // The earlier events stay stored, so the country box still works on them after a
                  // failure while the flag protects the error message.
                  failed_ = true;
                  on_api_error(error);
              });
}

void EconCalendarPanel::render(const Json& answer)
{
    const Json* events = wire::member(answer, "events");
    bool malformed = !answer.is_object() || (events && !events->is_null() && !events->is_array());
    if (!malformed)
        for (const Json& e : wire::list(answer, "events"))
            if (!eco::well_formed(e)) malformed = true;
    if (malformed) {
        // A single ill-formed event refuses the whole answer. events_, the country list and the
        // board stay as they were.
        failed_ = true;
        show_status(QStringLiteral("malformed ECO answer"), true);
        return;
    }
    events_ = read_economic_events(answer);

    // Read before the box is cleared below, since clearing loses the selection.
    const QString current = country_->currentText().isEmpty() ? ALL : country_->currentText();
    // The set drops duplicates and sorts, so the entries after "all" come in a stable order
    // whatever the order of the events.
    std::set<QString> countries;
    for (const EconomicEvent& e : events_)
        if (!e.country.isEmpty()) countries.insert(e.country);
    {
        // Clearing and refilling change the current text several times, and each change would run
        // the filter. Blocked here, the filter runs once, after the block ends.
        const QSignalBlocker quiet(country_);
        country_->clear();
        country_->addItem(ALL);
        for (const QString& c : countries) country_->addItem(c);
        // A chosen country with no release in the new window stays selected: with "US" chosen and
        // only DE and JP in the answer, the box lists all, DE, JP, US. Otherwise the filter would
        // silently change.
        if (country_->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) country_->addItem(current);
        country_->setCurrentText(current);
    }
    apply_filter();
}

void EconCalendarPanel::apply_filter()
{
    const QString country = country_->currentText().isEmpty() ? ALL : country_->currentText();
    const QDate today = app_clock::today();
    // These pointers lead into events_ and are valid only while that list is unchanged, so they
    // are used within this call and not kept.
    QList<const EconomicEvent*> shown;
    for (const EconomicEvent& e : events_)
        if (country == ALL || e.country == country) shown.push_back(&e);

    BoardEntries rows;
    QString band;
    // An index and not a pointer, because rows grows and may move its elements. The value -1 makes
    // the first event open a band even if its day label is empty, which would otherwise equal the
    // empty starting band.
    qsizetype band_at = -1;
    int in_band = 0, reported = 0, beat = 0, missed = 0, in_line = 0;
    std::set<QString> days, countries;
    for (const EconomicEvent* e : shown) {
        const eco::ReleaseStamp stamp = eco::split_ts(e->ts, today);
        // A band opens whenever the day differs from that of the event before, so the grouping
        // relies on the events of one day standing together. Two releases on one day and one on
        // the next give band, row, row, band, row.
        if (band_at < 0 || stamp.day != band) {
            band = stamp.day;
            band_at = rows.size();
            in_band = 0;
            rows.push_back(SectionRow{band});
        }
        rows.push_back(eco::release_row(*e, stamp));
        // The band's count is rewritten with each release added, so it is right when the band ends
        // without a second pass: "1 release", then "2 releases".
        std::get<SectionRow>(rows[band_at]).stat = releases_stat(++in_band);
        days.insert(stamp.day);
        if (!e->country.isEmpty()) countries.insert(e->country);
        if (eco::released(*e)) ++reported;
        if (const auto s = eco::surprise(e->actual, e->forecast)) {
            // Only the sign counts, not whether a higher figure is good news: unemployment above
            // its forecast is a beat as well.
            if (*s > 0) ++beat;
            else if (*s < 0) ++missed;
            else ++in_line;
        }
    }
    model_->set_rows(rows);
    if (const HugOperation hug = hug_columns(table_)) hug();

    const int n = int(shown.size());
    // A release with an actual but no usable forecast is reported but not comparable. With 10
    // shown, 6 reported and 4 compared, the strip reads "4 of 6 reported" and 4 upcoming.
    const int comparable = beat + missed + in_line;
    frame_.set_stats({{QStringLiteral("window"), range_},
                      {QStringLiteral("span"), QStringLiteral("%1 → %2").arg(span_from_, span_to_)},
                      {QStringLiteral("country"), country},
                      {QStringLiteral("shown"), QStringLiteral("%1 of %2").arg(n).arg(events_.size())},
                      {QStringLiteral("days"), int(days.size())},
                      {QStringLiteral("countries"), int(countries.size())},
                      {QStringLiteral("upcoming"), n - reported},
                      {QStringLiteral("comparable"), QStringLiteral("%1 of %2 reported").arg(comparable).arg(reported)}});
    fill_kv(window_, {{QStringLiteral("Releases"), QString::number(n), WHITE},
                      {QStringLiteral("Reported"), QString::number(reported), WHITE},
                      {QStringLiteral("Beat forecast"), QString::number(beat), UP_GREEN},
                      {QStringLiteral("Missed"), QString::number(missed), DOWN_RED},
                      {QStringLiteral("In line"), QString::number(in_line), WHITE}});
    render_next_up(shown);
    // After a failure the table may be redrawn from older events, but the error must stay
    // readable.
    if (!failed_) show_status(QStringLiteral("%1 releases · %2 with actuals").arg(n).arg(reported));
}

// Takes the first release without an actual in list order, not the first one later than now, so it
// can name one whose time has passed.
void EconCalendarPanel::render_next_up(const QList<const EconomicEvent*>& shown)
{
    for (const EconomicEvent* e : shown) {
        if (eco::released(*e)) continue;
        next_event_->setText(QStringLiteral("%1  %2").arg(e->country.isEmpty() ? MISSING_TEXT : e->country,
                                                          eco::event_text(*e)));
        const std::optional<QDateTime> at = eco::read_stamp(e->ts);
        // The suffix is plain text and nothing is converted here, so read_stamp() has to deliver
        // the time in UTC already. An unreadable stamp shows the missing text, and countdown()
        // receives the empty value.
        const QString stamp = at ? at->toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC") : MISSING_TEXT;
        next_time_->setText(QStringLiteral("%1 · %2").arg(stamp, eco::countdown(at, now())));
        return;
    }
    next_event_->setText(MISSING_TEXT);
    next_time_->setText(QStringLiteral("every release in the window has printed"));
}

// The countdown uses the same application clock that supplies today's date for the query and the
// day bands, so the three cannot drift apart.
QDateTime EconCalendarPanel::now() const { return app_clock::now_utc(); }

// Ends the timer started in the constructor before the base class detaches the panel.
void EconCalendarPanel::detach()
{
    stop_calendar_timer(this);
    Panel::detach();
}

}  // namespace functions::news
