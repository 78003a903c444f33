/*
 * Shows a security's daily news count and tone beside its closing price, as a chart, a board of
 * days and a side rail. A refresh sends one request for the news trend and, if the security has an
 * id, one for prices; the answers land in payload_ and closes_ in whichever order they come. Each
 * outcome passes through answered, which counts down awaiting_ and asks for a drawing once
 * something new has arrived. Drawing then rebuilds chart, tables and status from both stores
 * together, so one part can be shown while the other is late or has failed. The free functions
 * turn the payload into rows, lines and ribbon cells without touching the panel.
 */
#include "functions/news/nt_panel.h"

#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "payloads/price_payloads.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/export.h"
#include "widgets/in_place.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"

namespace functions::news {
namespace {

const QString RIGHT = QStringLiteral("right");
const QString SEP = QStringLiteral(" · ");

// A missing number becomes an invalid variant, so the row keeps "not known" apart from a real 0.
QVariant opt(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }
QVariant opt(std::optional<qint64> v) { return v ? QVariant(qlonglong(*v)) : QVariant(); }

QString count_cell(const QVariant& raw) { return fmt_int(raw); }
QString tone_cell(const QVariant& raw) { return fmt_signed(raw, 2); }

// A count for the ribbon, the status line and the coverage lines: a missing one is 0.
QString count_text(std::optional<qint64> v) { return fmt_int(double(v.value_or(0))); }

QString tone_text(std::optional<double> v) { return fmt_signed(v, 2); }

// The share is rounded and not clamped: 1.034 gives "103%". A missing share gives the missing
// mark, not 0%.
QString whole_percent(std::optional<double> fraction)
{
    if (!fraction) return MISSING_TEXT;
    return QString::number(std::llround(*fraction * 100.0)) + QLatin1Char('%');
}

QVariant muted(const QVariant&) { return MUTED; }

// Red marks a day with at least one negative article; zero and missing counts stay muted.
QVariant negative_colour(const QVariant& raw)
{
    const std::optional<double> v = to_float(raw);
    return v && *v > 0 ? DOWN_RED : MUTED;
}

// Tone stays optional because 0 is a real tone, while the article count below may fall back to 0,
// which the callers treat as not covered.
std::optional<double> tone_of(const BoardRow& row) { return to_float(row.value(QStringLiteral("avg_polarity"))); }
double articles_of(const BoardRow& row) { return to_float(row.value(QStringLiteral("articles"))).value_or(0.0); }

// Keeps the days with articles of our own. A day that has just a vendor count is left out, and so
// are board entries that are not data rows.
QList<BoardRow> covered_rows(const BoardEntries& board)
{
    QList<BoardRow> out;
    for (const BoardEntry& e : board)
        if (const BoardRow* row = std::get_if<BoardRow>(&e); row && articles_of(*row) > 0) out.push_back(*row);
    return out;
}

// Copies the three values the rail tables show, under the keys rail_columns uses. A shorter list
// is returned whole, and a limit of 0 gives no rows.
BoardEntries first_of(const QList<BoardRow>& rows, int limit)
{
    BoardEntries out;
    for (const BoardRow& r : rows) {
        if (out.size() >= limit) break;
        out.push_back(BoardRow{{QStringLiteral("date"), r.value(QStringLiteral("date"))},
                               {QStringLiteral("articles"), r.value(QStringLiteral("articles"))},
                               {QStringLiteral("avg_polarity"), r.value(QStringLiteral("avg_polarity"))}});
    }
    return out;
}

// The keys must stay the same as those written by first_of, or the cells would be empty.
ColumnSpecs rail_columns()
{
    return {ColumnSpec{QStringLiteral("date"), QStringLiteral("Date")},
            ColumnSpec{.key = QStringLiteral("articles"), .title = QStringLiteral("Articles"), .align = RIGHT,
                       .formatter = count_cell},
            ColumnSpec{.key = QStringLiteral("avg_polarity"), .title = QStringLiteral("Tone"), .align = RIGHT,
                       .formatter = tone_cell}};
}

// The day as epoch seconds at midnight UTC; none when it is no date.
std::optional<double> day_x(const QString& day) { return iso_to_epoch(day); }

}  // namespace

// Walks the series backwards, so days served oldest first appear newest first. The rail lists are
// later picked from these same rows and inherit this order for ties.
BoardEntries nt_board_rows(const NewsTrendPayload& trend, const QHash<QString, double>& closes)
{
    BoardEntries out;
    const std::optional<double> corpus = trend.baseline.avg_polarity;
    for (auto it = trend.series.crbegin(); it != trend.series.crend(); ++it) {
        const NewsTrendDay& d = *it;
        std::optional<double> vs;
        // The difference needs both sides: a day at 0.70 against a corpus of 0.78 gives -0.08, and
        // a day without a tone gets an empty cell.
        if (d.avg_polarity && corpus) vs = *d.avg_polarity - *corpus;
        // Found by the exact date text, which is why render_prices cuts its keys to ten
        // characters. A day without trading has no entry and leaves the cell empty.
        const auto close = closes.constFind(d.date);
        out.push_back(BoardRow{{QStringLiteral("date"), d.date},
                               {QStringLiteral("articles"), opt(d.articles)},
                               {QStringLiteral("vendor_articles"), opt(d.vendor_articles)},
                               {QStringLiteral("scored"), opt(d.scored)},
                               {QStringLiteral("negative"), opt(d.negative)},
                               {QStringLiteral("avg_polarity"), opt(d.avg_polarity)},
                               {QStringLiteral("vendor_score"), opt(d.vendor_score)},
                               {QStringLiteral("vs_baseline"), opt(vs)},
                               {QStringLiteral("close"), close == closes.constEnd() ? QVariant() : QVariant(*close)}});
    }
    return out;
}

// The stable sort keeps the board's order among equal counts, so of two days with 40 articles the
// one higher on the board comes first.
BoardEntries nt_busiest_rows(const BoardEntries& board, int limit)
{
    QList<BoardRow> rows = covered_rows(board);
    std::stable_sort(rows.begin(), rows.end(), [](const BoardRow& a, const BoardRow& b) { return articles_of(a) > articles_of(b); });
    return first_of(rows, limit);
}

// Lists the lowest average tones, which need not be below zero. Days without a tone are taken out
// first because the comparison reads the value without checking it.
BoardEntries nt_most_negative_rows(const BoardEntries& board, int limit)
{
    QList<BoardRow> rows;
    for (const BoardRow& r : covered_rows(board))
        if (tone_of(r)) rows.push_back(r);
    std::stable_sort(rows.begin(), rows.end(), [](const BoardRow& a, const BoardRow& b) { return *tone_of(a) < *tone_of(b); });
    return first_of(rows, limit);
}

// Sorts the coverage share into three verdicts: 0.9499 is 9499 basis points and falls below the
// band, 1.051 is 10510 and lies above it, and both limits themselves count as inside.
QString nt_coverage_verdict(double coverage)
{
    // Compared in whole basis points, so 0.95 and 1.05 as served count as agreeing.
    const long long bp = std::llround(coverage * 10000.0);
    if (bp < 9500) return QStringLiteral("Tone/Neg rest on that share");
    if (bp > 10500) return QStringLiteral("we tag more than it counts");
    return QStringLiteral("the two samples agree");
}

// An unavailable vendor gives no lines at all, which is what makes render_rows hide the coverage
// block.
QStringList nt_coverage_lines(const NewsTrendVendor& v)
{
    if (!v.available) return {};
    const auto line = [](const char* label, const QString& value) {
        // Labels are padded to 14 characters, so "vendor days" gets three spaces and the values
        // line up in a fixed-pitch font.
        return QString::fromLatin1(label).leftJustified(14) + value;
    };
    const QString first = v.first_day.isEmpty() ? MISSING_TEXT : v.first_day;
    const QString last = v.last_day.isEmpty() ? MISSING_TEXT : v.last_day;
    QStringList out{line("vendor days", count_text(v.days)),
                    line("vendor span", QStringLiteral("%1 → %2").arg(first, last)),
                    line("vendor arts", count_text(v.articles)),
                    line("shared days", count_text(v.shared_days)),
                    line("ours/theirs", QStringLiteral("%1 / %2").arg(count_text(v.our_articles_shared),
                                                                       count_text(v.vendor_articles_shared))),
                    line("coverage", whole_percent(v.coverage)),
                    line("vendor tone", tone_text(v.avg_score))};
    // The blank line and the verdict appear when there is a share to judge; without one the list
    // ends at the vendor tone.
    if (v.coverage) out << QString() << nt_coverage_verdict(*v.coverage);
    return out;
}

// Builds the ribbon from the totals as served; the busiest day alone is worked out here from the
// series. A span or scored count of 0 shows the missing mark instead of "0 of 0".
StatItems nt_ribbon(const NewsTrendPayload& trend)
{
    const NewsTrendTotals& t = trend.totals;
    const qint64 span = t.days_in_series.value_or(0);
    // Stays empty for an empty series, so that case shows the missing mark, while a series of
    // quiet days shows 0.
    std::optional<qint64> busiest;
    for (const NewsTrendDay& d : trend.series)
        if (!busiest || d.articles.value_or(0) > *busiest) busiest = d.articles.value_or(0);
    const std::optional<double> tone = t.avg_polarity;
    const std::optional<double> corpus = trend.baseline.avg_polarity;
    // The colour compares with the corpus and not with zero: a tone of 0.75 against 0.78 is red
    // although it is positive. Equal values are green, and white is used when either is missing.
    const QString tone_colour = tone && corpus ? (*tone >= *corpus ? UP_GREEN : DOWN_RED) : WHITE;
    const qint64 scored = t.scored.value_or(0);
    return {{QStringLiteral("symbol"), trend.symbol.isEmpty() ? MISSING_TEXT : trend.symbol, WHITE},
            {QStringLiteral("articles"), count_text(t.articles), WHITE},
            {QStringLiteral("days covered"),
             span == 0 ? MISSING_TEXT : QStringLiteral("%1 of %2").arg(count_text(t.days_covered), count_text(span)), WHITE},
            {QStringLiteral("busiest day"), busiest ? count_text(busiest) : MISSING_TEXT, WHITE},
            {QStringLiteral("tone"), tone_text(tone), tone_colour},
            {QStringLiteral("corpus"), tone_text(corpus), WHITE},
            {QStringLiteral("negative"),
             scored == 0 ? MISSING_TEXT : QStringLiteral("%1 of %2").arg(count_text(t.negative), count_text(scored)),
             t.negative.value_or(0) > 0 ? DOWN_RED : WHITE},
            {QStringLiteral("coverage"), whole_percent(trend.vendor.available ? trend.vendor.coverage : std::nullopt), WHITE}};
}

// The list is built on the first call and kept for the life of the program, so the returned
// reference stays valid and does not depend on the order in which other statics are set up.
const QList<LookbackWindow>& NtPanel::RANGES()
{
    static const QList<LookbackWindow> offered = lookback_windows(
        {QStringLiteral("3M"), QStringLiteral("6M"), QStringLiteral("1Y"), QStringLiteral("2Y"), QStringLiteral("5Y")});
    return offered;
}

const QString NtPanel::FOOTNOTE = QStringLiteral(
    "Articles, Scored, Neg and Tone are a full SQL aggregate over the terminal's own news archive; Vendor, V-tone and the "
    "magenta line are the vendor's own daily aggregate, fetched once per name and then stored — the only provider call this "
    "panel makes · the tag matched is the exchange-qualified code exactly, so EQNR.OL collects Oslo's coverage and an EQNR.US "
    "story belongs to that line instead · the series begins at the first day *either* source covers and never at the left "
    "edge of the range: a zero inside our own span is a real quiet day, and a zero beside a vendor count is a day we did not "
    "capture · the vendor leg is NOT a second opinion — probed 2026-08-17, where both sides hold one article the two scores "
    "are identical to the digit, and where both hold the same count the vendor's is the plain mean of ours. What differs is "
    "the sample, so what it tells you is coverage: our articles over theirs on the days both have, which can exceed 100% and "
    "is never clamped · the vendor's polarity is not a calibrated tone score — over 720,179 scored articles 78% sit at 0.80 "
    "or above and the whole-archive mean is 0.78, so read Tone against the corpus baseline (that is the vs corpus column) and "
    "read Neg beside it, which is where the distribution has resolution · Neg counts articles the vendor itself scored below "
    "zero; no cut-off is invented here · a day with no article has no tone at all rather than a tone of zero · the price leg "
    "is the split-adjusted close on the right axis and moves on trading days only, so it has gaps the coverage bars do not · "
    "Ctrl+E exports the board");

// Builds chart and board on the left and the rail beside them, then hides the rail until there is
// something to show. The pointers set inside the builder functions are used right after those
// calls, so the builders have to run at once.
NtPanel::NtPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("NT — News Trend"));
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    range_box_ = window_choice_box(RANGES(), DEFAULT_RANGE);
    range_box_->setObjectName(QStringLiteral("range_box"));
    // The leading "::" is needed because the local variable has the same name as the function and
    // would hide it.
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("range")));
    frame_.toolbar->addWidget(range_box_);
    frame_.toolbar->addWidget(reload_button);

    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* left = new QWidget(this);
    auto* stack = new QVBoxLayout(left);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    frame_.add_board(left, 3);
    auto* chart_box = section_box(QStringLiteral("Daily coverage vs price"), left, [this](QWidget* box) {
        chart_ = new DualAxisChart(box);
        return chart_;
    });
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(200);

    board_model_ = new BoardModel(
        {ColumnSpec{QStringLiteral("date"), QStringLiteral("Date")},
         ColumnSpec{.key = QStringLiteral("articles"), .title = QStringLiteral("Articles"), .align = RIGHT,
                    .formatter = count_cell},
         ColumnSpec{.key = QStringLiteral("vendor_articles"), .title = QStringLiteral("Vendor"), .align = RIGHT,
                    .formatter = count_cell, .foreground = muted},
         ColumnSpec{.key = QStringLiteral("scored"), .title = QStringLiteral("Scored"), .align = RIGHT, .formatter = count_cell,
                    .foreground = muted},
         ColumnSpec{.key = QStringLiteral("negative"), .title = QStringLiteral("Neg"), .align = RIGHT, .formatter = count_cell,
                    .foreground = negative_colour},
         ColumnSpec{.key = QStringLiteral("avg_polarity"), .title = QStringLiteral("Tone"), .align = RIGHT,
                    .formatter = tone_cell, .fence = true},
         ColumnSpec{.key = QStringLiteral("vendor_score"), .title = QStringLiteral("V-tone"), .align = RIGHT,
                    .formatter = tone_cell, .foreground = muted},
         ColumnSpec{.key = QStringLiteral("vs_baseline"), .title = QStringLiteral("vs corpus"), .align = RIGHT,
                    .formatter = tone_cell, .updown = true},
         ColumnSpec{.key = QStringLiteral("close"), .title = QStringLiteral("Close"), .align = RIGHT,
                    .formatter = [](const QVariant& raw) { return fmt_price(raw); }, .foreground = muted}},
        this);
    board_model_->setObjectName(QStringLiteral("board_model"));
    auto* days_box = section_box(QStringLiteral("Days"), left, [this](QWidget* box) {
        board_view_ = make_table_view(board_model_, {.export_panel = this, .parent = box});
        // Column 1 is the article count in the list above; this index has to move with it if
        // columns are added or reordered.
        board_view_->setItemDelegateForColumn(1, new ValueBarDelegate(board_view_));
        hug_sideways(board_view_, 300);
        return board_view_;
    });
    stack->addWidget(chart_box, 2);
    stack->addWidget(days_box, 3);

    RailScroll* rail_area = frame_.add_rail_area();
    rail_ = new QWidget(rail_area->viewport());
    rail_->setObjectName(QStringLiteral("railContent"));
    auto* blocks = new QVBoxLayout(rail_);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(12);
    blocks->addWidget(block_row(rail_, [this](QWidget* row) {
        coverage_box_ = side_block(QStringLiteral("Archive coverage"), row, [this](QWidget* host) {
            coverage_label_ = new QLabel(host);
            coverage_label_->setObjectName(QStringLiteral("ntCoverage"));
            coverage_label_->setTextFormat(Qt::PlainText);
            // Label-padded lines: wrapping would break their columns, and they are short. The rail is
            // as wide as its longest line from the start, so it never opens narrower and clips it.
            coverage_label_->setWordWrap(false);
            // The stylesheet's font takes effect on polishing; measured earlier, the width would
            // be that of the default font.
            coverage_label_->ensurePolished();
            coverage_label_->setMinimumWidth(
                QFontMetrics(coverage_label_->font()).horizontalAdvance(QStringLiteral("vendor span   2026-12-31 → 2026-12-31")));
            return QList<QWidget*>{coverage_label_};
        });
        return QList<QWidget*>{coverage_box_};
    }));
    busiest_model_ = new BoardModel(rail_columns(), this);
    busiest_model_->setObjectName(QStringLiteral("busiest_model"));
    negative_model_ = new BoardModel(rail_columns(), this);
    negative_model_->setObjectName(QStringLiteral("negative_model"));
    // The view is passed as a reference to the member pointer, so the inner builder fills in the
    // panel's own field. The box is likewise set inside the builder and returned afterwards.
    const auto rail_block = [&](const QString& title, BoardModel* model, QTableView*& view) {
        SectionBox* box = nullptr;
        blocks->addWidget(block_row(rail_, [&](QWidget* row) {
            box = side_block(title, row, [&](QWidget* host) {
                return QList<QWidget*>{view = make_table_view(model, {.export_panel = this, .fit_height = true, .parent = host})};
            });
            return QList<QWidget*>{box};
        }));
        return box;
    };
    rail_block(QStringLiteral("Busiest days"), busiest_model_, busiest_view_);
    // This box is kept because it can be hidden on its own, when covered days exist but none has a
    // tone.
    negative_box_ = rail_block(QStringLiteral("Most negative days"), negative_model_, negative_view_);
    blocks->addStretch(1);
    // Beside the board at its natural width; it gives way and scrolls before the board drops under
    // half of the body, and hiding the content hides its scroll area.
    rail_area->set_content(rail_);
    status_ = end_panel(frame_, FOOTNOTE);
    set_shown(rail_, false);

    // Connected once the box is filled, so setting the default range above starts no load.
    connect(range_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
}

QLabel* NtPanel::status_label() const { return status_; }

QString NtPanel::display_title() const
{
    const QString symbol = security_ ? security_->symbol().trimmed() : QString();
    return symbol.isEmpty() ? QStringLiteral("NT") : QStringLiteral("NT ") + symbol;
}

// The length in days is stored as the data of the selected entry, so label and length cannot drift
// apart.
int NtPanel::range_days() const { return range_box_->currentData().toInt(); }

// Before the first usable answer this is an empty list, which lets replot run without a test of
// its own.
QList<NewsTrendDay> NtPanel::series() const { return payload_ ? payload_->series : QList<NewsTrendDay>{}; }

BoardEntries NtPanel::board_rows() const
{
    return payload_ ? nt_board_rows(*payload_, closes_) : BoardEntries{};
}

QStringList NtPanel::coverage_lines() const { return payload_ ? nt_coverage_lines(payload_->vendor) : QStringList{}; }

// Exports the board as it stands in the model, without the rail's lists; an empty board offers
// nothing to export.
std::optional<QString> NtPanel::export_content() const
{
    if (board_model_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*board_model_);
}

// If several words name a range, the last one wins; a word that names none is passed over here and
// still handed to the base class with the rest.
void NtPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    for (const QString& word : args)
        if (const auto range = lookback_window(RANGES(), word)) {
            // Blocked because the change would otherwise start a reload while the old security is
            // still set; the range is in place before the base class takes over the new one.
            const QSignalBlocker block(range_box_);
            range_box_->setCurrentText(range->label);
        }
    Panel::set_context(security, args);
}

// Sends the requests for the current security and range. Errors of the previous round are cleared
// first, since part_failed keeps the first message of each part and would hold on to the old one.
void NtPanel::refresh()
{
    if (!security_) {
        errors_.clear();
        show_status(QStringLiteral("NT needs a symbol — try “EQNR:OL NT”"), true);
        return;
    }
    errors_.clear();
    show_status(QStringLiteral("loading…"));
    // A security without a full symbol is asked for as ticker, dot and exchange, for example
    // EQNR.OL, the form in which stories are tagged.
    QString tag = security_->symbol().trimmed();
    if (tag.isEmpty()) tag = security_->ticker() + QLatin1Char('.') + security_->exchange();
    // One start date serves both requests, so news and prices cover the same stretch.
    const QString from = app_clock::today().addDays(-range_days()).toString(Qt::ISODate);

    const std::optional<long long> id = security_->id();
    // Set before anything is sent, so that no answer can count down from an older value. Without
    // an id just the news is awaited.
    awaiting_ = id ? 2 : 1;
    api().get(
        *this, QStringLiteral("/v1/news/trend"), {{QStringLiteral("symbol"), tag}, {QStringLiteral("from"), from}},
        [this](const Json& answer) { render_trend(answer); },
        [this](const ApiError& e) {
            part_failed(QStringLiteral("news"), e.text());
            answered(false);
        });
    if (!id) {
        // Reported without a call to answered, because awaiting_ was set to 1 and did not include
        // the price.
        part_failed(QStringLiteral("price"), QStringLiteral("the security has no id"));
        return;
    }
    api().get(
        *this, QStringLiteral("/v1/securities/%1/eod").arg(*id),
        {{QStringLiteral("adjusted"), QStringLiteral("split")}, {QStringLiteral("from"), from}},
        [this](const Json& answer) { render_prices(answer); },
        [this](const ApiError& e) {
            part_failed(QStringLiteral("price"), e.text());
            answered(false);
        });
}

// Records whether something new has arrived and tells draw_turn_ whether the round is complete. If
// news arrives and the price then fails before a drawing, brought_ is still true and the second
// call asks with the round complete. If both fail, no drawing is asked for and part_failed has
// already updated the status line.
void NtPanel::answered(bool brought)
{
    brought_ = brought_ || brought;
    --awaiting_;
    if (brought_) draw_turn_.request(awaiting_ <= 0);
}

void NtPanel::draw()
{
    // Cleared with the drawing, so a failure arriving later, which brings nothing new, does not
    // cause another one.
    brought_ = false;
    replot();
    render_rows();
    render_status();
}

// The answer is checked before payload_ is replaced, so a malformed one leaves the stored trend as
// it was. The ribbon needs no prices and is filled at once instead of waiting for the drawing.
void NtPanel::render_trend(const Json& answer)
{
    if (!news_trend_reads(answer)) {
        part_failed(QStringLiteral("news"), QStringLiteral("malformed news trend"));
        return answered(false);
    }
    payload_ = read_news_trend(answer);
    frame_.set_stats(nt_ribbon(*payload_));
    answered(true);
}

void NtPanel::render_prices(const Json& answer)
{
    const EodPayload eod = read_eod(answer);
    // An empty list of bars is a valid answer; a list with entries of which none could be read is
    // malformed.
    if (!answer.is_object() || (eod.bars.empty() && !wire::list(answer, "bars").empty())) {
        part_failed(QStringLiteral("price"), QStringLiteral("malformed price answer"));
        return answered(false);
    }
    // Emptied after the check, so a malformed answer does not remove the closes already held.
    closes_.clear();
    for (const Candle& bar : eod.bars) {
        // Cut to the date, so "2026-08-17T00:00:00" is stored as "2026-08-17" and matches the
        // trend's days. If a day comes twice, the later bar replaces the earlier.
        const QString day = bar.day.left(10);
        if (!day.isEmpty()) closes_.insert(day, bar.close);
    }
    answered(true);
}

// Keeps one message per part, recognised by its prefix: after "price: timeout" a second price
// error is not added. The status is renewed here because a failure alone may lead to no drawing.
void NtPanel::part_failed(const QString& part, const QString& error)
{
    const QString prefix = part + QStringLiteral(": ");
    if (std::none_of(errors_.begin(), errors_.end(), [&](const QString& e) { return e.startsWith(prefix); }))
        errors_ << prefix + error;
    render_status();
}

// Draws the chart anew from payload_ and closes_: our counts as bars and the vendor's as a line on
// the left axis, closes on the right.
void NtPanel::replot()
{
    chart_->clear_all();
    const QList<NewsTrendDay> days = series();
    std::vector<double> bx, by, vx, vy;
    QSet<QString> dates;
    for (const NewsTrendDay& d : days) {
        // Noted before the date is converted, since the closes below are matched by text.
        dates.insert(d.date);
        const std::optional<double> x = day_x(d.date);
        if (!x) continue;
        bx.push_back(*x);
        by.push_back(double(d.articles.value_or(0)));
        // A missing vendor count adds no point, whereas a missing count of our own is drawn as a
        // bar of 0.
        if (d.vendor_articles) {
            vx.push_back(*x);
            vy.push_back(double(*d.vendor_articles));
        }
    }
    // The hash has no order, and a line must run from left to right; sorting the ISO dates as text
    // puts them in order of time.
    std::map<QString, double> ordered;
    for (auto it = closes_.constBegin(); it != closes_.constEnd(); ++it) ordered.emplace(it.key(), it.value());
    std::vector<double> cx, cy;
    for (const auto& [day, close] : ordered) {
        // Closes are limited to the days of the series, so the price does not stretch the axis
        // beyond the news. Without a series all closes are drawn, and the price still shows when
        // the news failed.
        if (!days.isEmpty() && !dates.contains(day)) continue;
        const std::optional<double> x = day_x(day);
        if (!x) continue;
        cx.push_back(*x);
        cy.push_back(close);
    }
    if (!bx.empty()) chart_->add_left_bars(QStringLiteral("articles/day"), bx, by, AMBER);
    if (!vx.empty()) chart_->add_left(QStringLiteral("vendor articles/day"), vx, vy, SERIES_COLORS.value(3));
    if (!cx.empty()) chart_->add_right(QStringLiteral("close"), cx, cy, SERIES_COLORS.value(2));
    // The vendor line needs no test here: its points are added together with bars, so it is never
    // there without them.
    if (!bx.empty() || !cx.empty()) chart_->autofit();
}

// The rows are built once and shared by all three tables, so board and rail always rest on the
// same data.
void NtPanel::render_rows()
{
    const BoardEntries rows = board_rows();
    board_model_->set_rows(rows);
    busiest_model_->set_rows(nt_busiest_rows(rows, RAIL_ROWS));
    const BoardEntries negative = nt_most_negative_rows(rows, RAIL_ROWS);
    negative_model_->set_rows(negative);
    const QStringList lines = coverage_lines();
    coverage_label_->setText(lines.join(QLatin1Char('\n')));
    // Measured in the stylesheet's fixed-pitch face, so the rail asks for the whole lines.
    coverage_label_->ensurePolished();
    // The minimum can grow but not shrink, so the rail does not jump narrower when shorter lines
    // follow.
    coverage_label_->setMinimumWidth(std::max(coverage_label_->minimumWidth(), coverage_label_->sizeHint().width()));
    // The rail scrolls when short of height rather than squeezing its tables.
    for (QTableView* v : {busiest_view_, negative_view_}) v->setMinimumHeight(v->sizeHint().height());
    set_shown(coverage_box_, !lines.isEmpty());
    set_shown(negative_box_, !negative.isEmpty());
    // The busiest list stands for both tables: the negative list is picked from the same covered
    // days and cannot have rows when it is empty.
    set_shown(rail_, busiest_model_->rowCount() > 0 || !lines.isEmpty());
}

// Joins what has arrived so far, the article span, the number of closes and then the errors, and
// marks the line as an error if there is at least one. It may run before either answer is in, when
// a part fails early.
void NtPanel::render_status()
{
    QStringList pieces;
    if (payload_) {
        const NewsTrendTotals& t = payload_->totals;
        // Both ends of the span are needed for the count to be shown; otherwise the line names the
        // tag that found nothing.
        if (!t.first_day.isEmpty() && !t.last_day.isEmpty())
            pieces << QStringLiteral("%1 articles %2 → %3").arg(count_text(t.articles), t.first_day, t.last_day);
        else
            pieces << QStringLiteral("no stored article tagged %1 in this range").arg(payload_->symbol);
    }
    if (!closes_.isEmpty()) pieces << QStringLiteral("%1 closes").arg(fmt_int(double(closes_.size())));
    pieces << errors_;
    show_status(pieces.isEmpty() ? QStringLiteral("loading…") : pieces.join(SEP), !errors_.isEmpty());
}

}  // namespace functions::news
