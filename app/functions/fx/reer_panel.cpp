/*
 * Builds the REER panel and redraws it from the series its loader holds. refresh() starts the
 * loader, whose callback goes through schedule_render() to render(), which redraws every block. A
 * window change calls render() directly, while a board click or the chart box ends in select(),
 * which redraws just the chart, the selected block and the ribbon. The blocks share stats_for(),
 * which keeps one result per key in stats_; that cache holds for one window and one state of the
 * data, so render() empties it before drawing.
 */
#include "functions/fx/reer_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

#include "analytics/volatility.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "functions/fx/catalogue_drill.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/in_place.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"

namespace functions::fx {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");
const QString FXCA = QStringLiteral("FXCA");
const QString OTHER = QStringLiteral("OTHER");
// Zero-based place of the "spark" column in board_columns(), where the sparkline delegate is
// installed. Adding, removing or moving a column ahead of it means changing this number too.
constexpr int SPARK_COLUMN = 7;
constexpr int BOARD_MIN_WIDTH = 300;
constexpr int FOLD_WIDTH = 640;

QString text_cell(const QVariant& v) { return default_formatter(v); }
QString index_text(const QVariant& v) { return fmt_number(v, 2); }
QString delta_text(const QVariant& v) { return fmt_signed(v, 2); }
// The value is already in percent, so the sign is appended without multiplying by 100. Null is
// tested before the conversion, and both a null and a value that does not convert give the missing
// text.
QString pct_text(const QVariant& v)
{
    const std::optional<double> x = v.isNull() ? std::nullopt : to_float(v);
    return x ? fmt_signed(*x, 1) + QLatin1Char('%') : MISSING_TEXT;
}
QString rank_text(const QVariant& v) { return fmt_number(v, 0, false); }
QString spark_text(const QVariant& v) { return fmt_spark(v); }

// The keys must match those of the row maps. render_board() puts in zscore, gap_pct, percentile
// and age; the other columns depend on what macro::series_row() returns.
ColumnSpecs board_columns()
{
    const QString right = QStringLiteral("right");
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Currency"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("latest"), .title = QStringLiteral("Index"), .align = right, .formatter = index_text},
        ColumnSpec{.key = QStringLiteral("dshort"), .title = QStringLiteral("\u03941m"), .align = right,
                   .formatter = delta_text, .updown = true},
        ColumnSpec{.key = QStringLiteral("dlong"), .title = QStringLiteral("\u039412m"), .align = right,
                   .formatter = delta_text, .updown = true},
        ColumnSpec{.key = QStringLiteral("zscore"), .title = QStringLiteral("z"), .align = right, .formatter = delta_text,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("gap_pct"), .title = QStringLiteral("vs mean"), .align = right,
                   .formatter = pct_text, .updown = true},
        ColumnSpec{.key = QStringLiteral("percentile"), .title = QStringLiteral("%ile"), .align = right,
                   .formatter = rank_text},
        ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("10Y"), .formatter = spark_text},
        ColumnSpec{.key = QStringLiteral("age"), .title = QStringLiteral("Age"), .align = right, .formatter = text_cell},
    };
}

// The readings quoted here are fixed text, not worked out from the loaded series, so they do not
// follow the window box or new prints.
const QString FOOTNOTE = QStringLiteral(
    "a REAL EFFECTIVE exchange rate is a trade-weighted basket deflated by consumer prices, so it measures "
    "competitiveness rather than any rate anyone quotes \u2014 no cell on this board is a tradeable price, and 2020 = "
    "100 is a convention, not a fair value \u00b7 THE WINDOW DECIDES THE SIGN on a third of the board: Norway reads z "
    "-1.39 against its whole 1994- history and +0.56 against the last five years, the UK -0.13 and +1.47, the euro "
    "area -0.24 and +1.11 \u2014 so the window button rides every section title and nothing here means anything "
    "without it \u00b7 Z AND %ILE ARE DIFFERENT QUESTIONS and part company on a trending series: Japan's index has "
    "fallen from 194 to 65 since 1994, which reads z -1.82 but the 0.3rd percentile \u2014 the gap between the two "
    "columns is the skew \u00b7 a z is a RANK, not a distance, and the dispersions differ ninefold (Denmark's "
    "32-year sigma is 3.15 index points against Japan's 28.82), which is what the vs-mean column is for \u00b7 all "
    "nine series start 1994-01-01 with 390 observations each, so a FULL-window statistic IS comparable down this "
    "column \u2014 the one caveat VOLX needed and this board does not \u00b7 the data is monthly and structurally "
    "late (the June print published 23 July), so the newest observation is normally seven to twelve weeks old and "
    "the Age column is the panel, not a fault \u00b7 BIS via FRED, stored catalog data, zero provider quota \u00b7 "
    "double-click a row for ECWB");

QString signed_two(double v) { return fmt_signed(v, 2); }

}  // namespace

// The order here is the row order within a board section, the order of the chart box and the tie
// order of ranking(), and the first entry is the currency selected at start. A section other than
// the two named constants would keep its row off the board, and a label needs the spaced dash that
// code_of() splits on.
const QList<ReerSeries>& ReerPanel::SERIES()
{
    static const QList<ReerSeries> s = {
        {QStringLiteral("US.REER"), QStringLiteral("USD \u2014 US"), FXCA},
        {QStringLiteral("EA.REER"), QStringLiteral("EUR \u2014 euro area"), FXCA},
        {QStringLiteral("GB.REER"), QStringLiteral("GBP \u2014 UK"), FXCA},
        {QStringLiteral("NO.REER"), QStringLiteral("NOK \u2014 Norway"), FXCA},
        {QStringLiteral("SE.REER"), QStringLiteral("SEK \u2014 Sweden"), OTHER},
        {QStringLiteral("DK.REER"), QStringLiteral("DKK \u2014 Denmark"), OTHER},
        {QStringLiteral("CA.REER"), QStringLiteral("CAD \u2014 Canada"), FXCA},
        {QStringLiteral("KR.REER"), QStringLiteral("KRW \u2014 Korea"), OTHER},
        {QStringLiteral("JP.REER"), QStringLiteral("JPY \u2014 Japan"), OTHER},
    };
    return s;
}

// The label is what identifies a window: the box shows it, window_ stores it and window_back()
// finds the span by it. DEFAULT_WINDOW therefore has to be one of these labels.
const QList<ReerWindow>& ReerPanel::WINDOWS()
{
    static const QList<ReerWindow> w = {{QStringLiteral("5Y"), 5 * macro::YEAR},
                                        {QStringLiteral("10Y"), 10 * macro::YEAR},
                                        {QStringLiteral("20Y"), 20 * macro::YEAR},
                                        {QStringLiteral("FULL"), std::nullopt}};
    return w;
}

// A label without the dash comes back whole, so a key that label_of() could not translate still
// shows as itself.
QString ReerPanel::code_of(const QString& label) { return label.section(QStringLiteral(" \u2014 "), 0, 0); }

ReerPanel::ReerPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent), selected_(SERIES().front().key)
{
    // The callback only asks for a drawing; schedule_render() decides whether it happens at once
    // or on the next turn.
    loader_ = std::make_unique<macro::MacroLoader>(api, *this, [this] { schedule_render(); });

    PanelFrame frame = begin_panel(this, QStringLiteral("REER \u2014 Real Effective Exchange Rates"));
    frame.toolbar->addWidget(::reload_button(this));
    frame.toolbar->addSpacing(12);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("statistic window")));
    window_box_ = new QComboBox;
    window_box_->setObjectName(QStringLiteral("window_box"));
    for (const ReerWindow& w : WINDOWS()) window_box_->addItem(w.label);
    // Set before the box is connected further down, so choosing the default does not start a
    // render while the panel is half built.
    window_box_->setCurrentText(DEFAULT_WINDOW);
    frame.toolbar->addWidget(window_box_);

    ribbon_ = frame.ribbon();

    board_ = new BoardModel(board_columns(), this);
    board_->setObjectName(QStringLiteral("board"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* left = new QWidget(this);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(0);
    frame.add_board(left, 2);
    board_view_ = make_table_view(board_, {.export_panel = this, .fit_height = true, .parent = left});
    board_view_->setObjectName(QStringLiteral("board_view"));
    board_view_->setItemDelegateForColumn(SPARK_COLUMN, new SparklineDelegate(board_view_));
    install_double_click_drill(board_view_, this);
    hug_sideways(board_view_, BOARD_MIN_WIDTH);
    // The click moves the chart box rather than calling select() itself, so the box and the
    // selected currency cannot drift apart. The box's index signal then does the rest, and a click
    // on the currency already shown changes nothing. A row without a key is ignored.
    connect(board_view_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (const std::optional<BoardRow> row = board_->entry_at(index.row()))
            if (const QString key = row->value(QStringLiteral("key")).toString(); !key.isEmpty()) {
                const int i = chart_box_->findData(key);
                if (i >= 0) chart_box_->setCurrentIndex(i);
            }
    });

    auto* history_box = section_box(QStringLiteral("History vs its own mean"), left, [this](QWidget* box) {
        auto* charts = new QWidget(box);
        auto* charts_layout = new QVBoxLayout(charts);
        charts_layout->setContentsMargins(0, 0, 0, 0);
        charts_layout->setSpacing(4);
        chart_box_ = new QComboBox(charts);
        chart_box_->setObjectName(QStringLiteral("chart_box"));
        // A fixed list: its width, taken from its entries when first shown, holds for good
        // (asking it to follow its entries would build its pop-up while the panel is made).
        for (const ReerSeries& s : SERIES()) chart_box_->addItem(s.label, s.key);
        chart_ = new MultiLineChart({.date_axis = true, .crosshair = true}, charts);
        chart_->setObjectName(QStringLiteral("chart"));
        chart_->setMinimumHeight(180);
        note_ = new ElidedLabel(charts);
        note_->setObjectName(QStringLiteral("chartNote"));
        charts_layout->addWidget(chart_box_, 0, Qt::AlignLeft);
        charts_layout->addWidget(chart_, 1);
        charts_layout->addWidget(note_);
        return charts;
    });
    history_box->setObjectName(QStringLiteral("history_box"));
    left_layout->addWidget(board_view_, 0, Qt::AlignLeft);
    left_layout->addSpacing(12);
    left_layout->addWidget(history_box, 1);

    // The rail joins its area empty and its blocks are made in it: a filled rail handed over
    // would be measured (and so styled) before the panel's requests go out.
    QVBoxLayout* rail_layout = rail_column(frame.add_rail_area());
    QWidget* rail = rail_layout->parentWidget();
    // Makes one titled block in the rail and stores its box and value rows in the members passed
    // by reference, through which the fill methods later reach them. The row counts go with those
    // methods: fill_selected() writes up to seven pairs and fill_rail() five for coverage.
    const auto kv_block = [&](const QString& title, int rows, const char* name, const QString& note, SectionBox*& box,
                              KvPairs& pairs) {
        rail_layout->addWidget(block_row(rail, [&](QWidget* row) {
            std::tie(box, pairs) = kv_box(title, rows, row);
            if (!note.isEmpty()) box->set_note(note);
            box->setObjectName(QString::fromLatin1(name));
            box->setMaximumWidth(300);
            return QList<QWidget*>{box};
        }));
    };
    kv_block(QStringLiteral("Strongest vs its own mean"), 4, "strongest_box", QStringLiteral("z against each row's own window mean"),
             strongest_box_, strongest_rows_);
    kv_block(QStringLiteral("Weakest vs its own mean"), 4, "weakest_box",
             QStringLiteral("weak is cheap competitiveness, not a verdict"), weakest_box_, weakest_rows_);
    kv_block(QStringLiteral("Selected currency"), 7, "selected_box", QString(), selected_box_, selected_rows_);
    kv_block(QStringLiteral("Coverage"), 5, "coverage_box", QStringLiteral("one start date for all nine \u2014 the FULL column ranks"),
             coverage_box_, coverage_rows_);
    rail_layout->addStretch(1);
    frame.fold_below(FOLD_WIDTH);

    status_ = end_panel(frame, FOOTNOTE);

    // The handlers are connected last because they draw into the board, rail, ribbon and chart,
    // all of which must exist by then. render() is called directly, as the data is already held
    // and only the figures change.
    connect(window_box_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        window_ = text;
        render();
    });
    connect(chart_box_, &QComboBox::currentIndexChanged, this,
            [this] { select(chart_box_->currentData().toString()); });
}

ReerPanel::~ReerPanel() = default;

QLabel* ReerPanel::status_label() const { return status_; }

QAbstractItemModel* ReerPanel::main_model() const { return board_; }

QString ReerPanel::label_of(const QString& key) const
{
    for (const ReerSeries& s : SERIES())
        if (s.key == key) return s.label;
    return key;
}

// None stands both for the FULL window and for a label not in the table; either way the series is
// left uncut.
std::optional<double> ReerPanel::window_back() const
{
    for (const ReerWindow& w : WINDOWS())
        if (w.label == window_) return w.span;
    return std::nullopt;
}

// Counts back from the series' own newest print, not from today, so a series that publishes late
// still gets the whole length of its window. With 5Y and a newest print in June 2025, the window
// opens around June 2020. An empty series has no print to count from.
std::optional<double> ReerPanel::window_open(const Series& series) const
{
    const std::optional<double> back = window_back();
    if (!back || series.empty()) return std::nullopt;
    return series.back().first - *back;
}

std::optional<reer::WindowStats> ReerPanel::stats_for(const QString& key) const
{
    // Held until the data or the window change (every render starts afresh).
    if (const auto it = stats_.constFind(key); it != stats_.constEnd()) return *it;
    const auto it = loader_->levels.constFind(key);
    std::optional<reer::WindowStats> stats;
    if (it != loader_->levels.constEnd() && !it->empty())
        stats = reer::window_stats(vol::window_values(*it, window_open(*it)));
    // An empty result is stored as well, so a key with no data or too few prints is worked out
    // once per pass, not once per block that asks. It also means a stored "none" outlives the
    // arrival of its series until stats_ is cleared.
    stats_.insert(key, stats);
    return stats;
}

// Keys without statistics or without a z-score are left out, so the list can be shorter than the
// table, or empty. Callers take the strongest from the front and the weakest from the back, and
// may read the z of a returned key without testing for it again.
QStringList ReerPanel::ranking() const
{
    QList<std::pair<double, QString>> ranked;
    for (const ReerSeries& s : SERIES())
        if (const std::optional<reer::WindowStats> st = stats_for(s.key); st && st->zscore)
            ranked.push_back({*st->zscore, s.key});
    // A stable sort keeps table order among equal scores: US 0.4, EA 1.2 and GB 0.4 come out as
    // EA, US, GB.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    for (const auto& r : ranked) out << r.second;
    return out;
}

// Each part must have either arrived or failed; a failure counts as an answer, or one lost series
// would keep the load open for good.
bool ReerPanel::settled() const
{
    const auto failed = [this](const QString& part) {
        // Errors are matched by how they begin, so this relies on the loader writing them as the
        // part, a colon and a space. "NO.REER: timeout" settles NO.REER and no other series.
        const QString prefix = part + QStringLiteral(": ");
        return std::any_of(loader_->errors.begin(), loader_->errors.end(),
                           [&](const QString& e) { return e.startsWith(prefix); });
    };
    if (!loader_->latest_arrived && !failed(QStringLiteral("latest"))) return false;
    for (const ReerSeries& s : SERIES())
        if (!loader_->levels.contains(s.key) && !failed(s.key)) return false;
    return true;
}

// Clears the figures and starts the request for every series in the table. The drawing comes
// later, through the loader's callback.
void ReerPanel::refresh()
{
    stats_.clear();
    show_status(QStringLiteral("loading\u2026"));
    QStringList keys;
    for (const ReerSeries& s : SERIES()) keys << s.key;
    loader_->start(keys, false);
}

void ReerPanel::schedule_render()
{
    // The last answer draws at once; answers that land together before it are drawn in one
    // pass on the next turn of the event loop instead of one pass each.
    render_turn_.request(settled());
}

void ReerPanel::render()
{
    // This pass draws all that a waiting one would, so the waiting one is dropped instead of
    // drawing the same thing twice.
    render_turn_.cancel();
    // Either the data or the window may have changed since the last pass, and the cache is keyed
    // by neither. It must be emptied before the first block asks for a figure.
    stats_.clear();
    // Until something has arrived or failed there is nothing to show, and the loading text from
    // refresh() stays in place. A window picked this early is still kept in window_ for the first
    // real pass.
    if (!loader_->latest_arrived && loader_->levels.isEmpty() && loader_->errors.isEmpty()) return;
    render_board();
    fill_rail();
    fill_ribbon();
    plot();
    write_status();
}

// Rebuilds the whole board, one section at a time. Rows are gathered first because the section's
// heading, which goes above them, carries the average of their z-scores. A series that has not
// arrived still gets a row, without statistics, age or command.
void ReerPanel::render_board()
{
    BoardEntries rows;
    for (const QString& section : {FXCA, OTHER}) {
        BoardEntries section_rows;
        double z_sum = 0.0;
        int z_count = 0;
        for (const ReerSeries& s : SERIES()) {
            if (s.section != section) continue;
            const Series points = loader_->levels.value(s.key);
            const macro::SeriesSpec spec{s.key, s.label, QStringLiteral("M"), 1.0, 0.0, macro::YEAR};
            QVariantMap row = macro::series_row(spec, points, SPARK);
            row.insert(QStringLiteral("key"), s.key);
            // Whatever command series_row() supplied is replaced by the panel's own drill command,
            // and only for a row that has points, so an empty row carries none.
            row.remove(QStringLiteral("command"));
            if (!points.empty()) {
                if (const QString command = drill_command({s.key}); !command.isEmpty())
                    row.insert(QStringLiteral("command"), command);
                if (const std::optional<reer::WindowStats> st = stats_for(s.key)) {
                    // An empty variant, not zero, since a zero would read as a currency sitting
                    // exactly on its mean. The gap and the percentile are shown even when there is
                    // no z.
                    row.insert(QStringLiteral("zscore"), st->zscore ? QVariant(*st->zscore) : QVariant());
                    row.insert(QStringLiteral("gap_pct"), st->gap_pct);
                    row.insert(QStringLiteral("percentile"), st->percentile);
                    if (st->zscore) {
                        z_sum += *st->zscore;
                        ++z_count;
                    }
                }
                QString age = macro::fmt_age(macro::age_days(row.value(QStringLiteral("date")).toString()));
                // The warning mark comes from the answer for the latest values, while the age
                // itself is counted from the date in the row.
                if (loader_->latest.value(s.key).stale) age += QStringLiteral(" \u26a0");
                row.insert(QStringLiteral("age"), age);
            }
            section_rows.push_back(BoardRow(row));
        }
        // The average covers only rows that have a z: scores of 1.00 and -0.50 beside a row with
        // none give 0.50 / 2, shown as +0.25. With no score at all the text avoids a division by
        // zero.
        const QString stat = z_count ? signed_two(z_sum / z_count) + QStringLiteral(" z avg") : QStringLiteral("no data");
        rows.push_back(SectionRow{QStringLiteral("%1 \u00b7 %2 window").arg(section, window_), stat});
        rows += section_rows;
    }
    board_->set_rows(rows);
}

void ReerPanel::fill_rail()
{
    const QStringList ranked = ranking();
    // Reads through two optionals without testing them, which holds only for keys taken from
    // ranking().
    const auto z_entry = [this](const QString& key) {
        const double z = *stats_for(key)->zscore;
        return KvEntry{code_of(label_of(key)), signed_two(z), sign_colour(z)};
    };
    KvEntries strong, weak;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, ranked.size()); ++i) strong.push_back(z_entry(ranked[i]));
    // Walks from the back, weakest first. With nine ranked the two lists are places 0, 1, 2 and 8,
    // 7, 6. With fewer than six they overlap: four ranked give 0, 1, 2 and 3, 2, 1.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, ranked.size()); ++i)
        weak.push_back(z_entry(ranked[ranked.size() - 1 - i]));
    if (strong.isEmpty()) strong.push_back({QStringLiteral("z"), MISSING_TEXT});
    if (weak.isEmpty()) weak.push_back({QStringLiteral("z"), MISSING_TEXT});
    fill_kv(strongest_rows_, strong);
    fill_kv(weakest_rows_, weak);

    fill_selected();

    int loaded = 0;
    std::size_t most = 0;
    // Distinct first dates among the loaded series. One shared date is printed as a date, more
    // than one as a count. first_start simply keeps the last one seen, which is enough because it
    // is printed only when all are equal.
    QSet<qint64> starts;
    QString first_start;
    std::optional<long long> youngest, oldest;
    for (const ReerSeries& s : SERIES()) {
        const Series points = loader_->levels.value(s.key);
        if (points.empty()) continue;
        ++loaded;
        most = std::max(most, points.size());
        starts.insert(qint64(points.front().first));
        first_start = macro::epoch_to_iso(points.front().first);
        if (const std::optional<long long> age = macro::age_days(macro::epoch_to_iso(points.back().first))) {
            // Both ends are set together, so a youngest age implies an oldest one when the spread
            // is printed. Ages of 40, 47 and 61 days read as 40–61d.
            youngest = youngest ? std::min(*youngest, *age) : *age;
            oldest = oldest ? std::max(*oldest, *age) : *age;
        }
    }
    fill_kv(coverage_rows_,
            {{QStringLiteral("Currencies"), QStringLiteral("%1 of %2").arg(loaded).arg(SERIES().size())},
             {QStringLiteral("History from"),
              starts.size() == 1 ? first_start : QStringLiteral("%1 dates").arg(starts.size())},
             {QStringLiteral("Observations"), fmt_int(double(most))},
             {QStringLiteral("Age spread"),
              youngest ? QStringLiteral("%1\u2013%2d").arg(*youngest).arg(*oldest) : MISSING_TEXT},
             {QStringLiteral("Window"), window_}});
}

void ReerPanel::fill_selected()
{
    const QString code = code_of(label_of(selected_));
    const std::optional<reer::WindowStats> st = stats_for(selected_);
    // No statistics means the series is absent or too short in this window. The block then shows
    // just the code and a hint in place of the print count.
    if (!st) {
        fill_kv(selected_rows_, {{QStringLiteral("Selected"), code}});
        selected_box_->set_note(QStringLiteral("click a row or use the chart combo"));
        return;
    }
    fill_kv(selected_rows_,
            {{QStringLiteral("Currency"), code},
             {QStringLiteral("Index"), fmt_number(st->last, 2)},
             {QStringLiteral("Window mean"), fmt_number(st->mean, 2)},
             {QStringLiteral("Sigma"), fmt_number(st->sd, 2)},
             st->zscore ? KvEntry{QStringLiteral("z"), signed_two(*st->zscore), sign_colour(*st->zscore)}
                        : KvEntry{QStringLiteral("z"), MISSING_TEXT, WHITE},
             {QStringLiteral("vs mean"), fmt_signed(st->gap_pct, 1) + QLatin1Char('%'), sign_colour(st->gap_pct)},
             {QStringLiteral("Range"), QStringLiteral("%1\u2013%2").arg(fmt_number(st->low, 1), fmt_number(st->high, 1))}});
    selected_box_->set_note(QStringLiteral("%1 monthly prints in the %2 window").arg(fmt_int(double(st->n)), window_));
}

// The date comes from the series itself and the index, z and percentile from the window's
// statistics, so a series too short for statistics still shows its date. When a single currency is
// ranked it is named as both strongest and weakest.
void ReerPanel::fill_ribbon()
{
    const Series points = loader_->levels.value(selected_);
    const std::optional<reer::WindowStats> st = stats_for(selected_);
    const QStringList ranked = ranking();
    const std::optional<double> z = st ? st->zscore : std::nullopt;
    ribbon_->set_items({
        {QStringLiteral("as of"), points.empty() ? MISSING_TEXT : macro::epoch_to_iso(points.back().first), WHITE},
        {QStringLiteral("ccy"), code_of(label_of(selected_)), WHITE},
        {QStringLiteral("index"), st ? fmt_number(st->last, 2) : MISSING_TEXT, WHITE},
        {QStringLiteral("z %1").arg(window_.toLower()), fmt_signed(z, 2), sign_colour(z)},
        {QStringLiteral("%ile"), st ? fmt_number(st->percentile, 0, false) : MISSING_TEXT, WHITE},
        {QStringLiteral("strongest"), ranked.isEmpty() ? MISSING_TEXT : code_of(label_of(ranked.front())),
         ranked.isEmpty() ? WHITE : UP_GREEN},
        {QStringLiteral("weakest"), ranked.isEmpty() ? MISSING_TEXT : code_of(label_of(ranked.back())),
         ranked.isEmpty() ? WHITE : DOWN_RED},
    });
}

void ReerPanel::plot()
{
    const QString label = label_of(selected_);
    const Series points = loader_->levels.value(selected_);
    // Another currency's arrival leaves the drawn line and its mean as they are.
    const QString drawn = points.empty() ? QString()
                                         : QStringLiteral("%1 %2 %3 %4 %5")
                                               .arg(selected_, window_)
                                               .arg(points.size())
                                               .arg(points.back().first)
                                               .arg(points.back().second);
    if (!drawn.isEmpty() && drawn == plotted_ && chart_->series_count() > 0) return;
    plotted_ = drawn;
    chart_->clear_series();
    if (points.empty()) {
        note_->setText(label + QStringLiteral(" \u00b7 loading\u2026"));
        return;
    }
    // The whole history is drawn whatever the window; the window moves only the mean line and the
    // figures in the note.
    chart_->add_points(label, points);
    const std::optional<reer::WindowStats> st = stats_for(selected_);
    if (st) {
        chart_->add_points(QStringLiteral("%1 mean %2").arg(window_, fmt_number(st->mean, 1)), reer::mean_line(points, st->mean));
        note_->setText(QStringLiteral("%1 \u00b7 %2 mean %3 \u00b7 sigma %4 \u00b7 today %5 (%6)")
                           .arg(label, window_, fmt_number(st->mean, 2), fmt_number(st->sd, 2), fmt_number(st->last, 2),
                                reer::valuation_label(st->zscore)));
    } else {
        note_->setText(QStringLiteral("%1 \u00b7 fewer than 3 prints in the %2 window").arg(label, window_));
    }
    // Reached only after the lines have been redrawn, so a pass that returned early leaves the
    // chart's range as it was.
    chart_->autofit();
}

void ReerPanel::select(const QString& key)
{
    if (key.isEmpty()) return;
    // Stored before the test below, so a currency chosen while nothing has arrived is the one the
    // first render draws.
    selected_ = key;
    if (!loader_->latest_arrived && loader_->levels.isEmpty() && loader_->errors.isEmpty()) return;
    // The board, the two ranked lists and the coverage block do not depend on the selection and
    // are left alone. The cached statistics stay too, as neither the data nor the window has
    // changed here.
    plot();
    fill_selected();
    fill_ribbon();
}

// Joins only the pieces that apply. With all series loaded, none stale and no error, the line is
// just the age of the newest print; with eight loaded it also reads 8/9 series.
void ReerPanel::write_status()
{
    QStringList keys;
    int live = 0;
    std::optional<long long> youngest;
    for (const ReerSeries& s : SERIES()) {
        keys << s.key;
        const Series points = loader_->levels.value(s.key);
        if (points.empty()) continue;
        ++live;
        if (const std::optional<long long> age = macro::age_days(macro::epoch_to_iso(points.back().first)))
            youngest = youngest ? std::min(*youngest, *age) : *age;
    }
    QStringList pieces;
    if (const qsizetype stale = loader_->stale_keys(keys).size(); stale > 0) pieces << QStringLiteral("%1 stale").arg(stale);
    if (live < SERIES().size()) pieces << QStringLiteral("%1/%2 series").arg(live).arg(SERIES().size());
    // A single error is shown in full, several are reduced to a count so the line stays short.
    if (loader_->errors.size() == 1) pieces << loader_->errors.front();
    else if (loader_->errors.size() > 1) pieces << QStringLiteral("%1 series failed").arg(loader_->errors.size());
    if (youngest) pieces << QStringLiteral("newest print %1d old").arg(*youngest);
    show_status(pieces.join(SEP), !loader_->errors.isEmpty());
}

}  // namespace functions::fx
