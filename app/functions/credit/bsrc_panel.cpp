/*
 * Runs a filtered, paged search over the bond registry and shows one page of hits with its
 * summaries. A refresh loads the facets first; they fill the filter boxes and give the universe
 * counts, and then the first search starts. Each search reads the controls as they stand and sends
 * them as query parameters, and its answer replaces the stored hits and page, from which the
 * board, the two rail tables, the ribbon and the status text are rebuilt. A sequence number ties
 * each answer to its request, so a late one is dropped. The ladder, class and median helpers work
 * on the loaded page alone, not on the whole match.
 */
#include "functions/credit/bsrc_panel.h"

#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/app_clock.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::credit {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString ANY = QStringLiteral("any");
const QString NOT_CLASSIFIED = QStringLiteral("not classified");
constexpr int RAIL_MIN_WIDTH = 236;  // the debt-type block at its 26 characters and its count
constexpr int RAIL_CHARS = 26;
constexpr int FACET_CHARS = 12;

// Rungs of the maturity ladder: label, lower bound (inclusive), upper bound (exclusive).
struct Rung {
    QString label;
    std::optional<double> low, high;
};
const QList<Rung>& LADDER()
{
    // The bounds meet without a gap, each rung's upper bound being the next one's lower bound, and
    // the outer rungs are open-ended. ladder_rung relies on this to place every number.
    static const QList<Rung> rungs = {
        {QStringLiteral("< 2y"), std::nullopt, 2.0},     {QStringLiteral("2\u20135y"), 2.0, 5.0},
        {QStringLiteral("5\u201310y"), 5.0, 10.0},       {QStringLiteral("10\u201330y"), 10.0, 30.0},
        {QStringLiteral("30y+"), 30.0, std::nullopt},
    };
    return rungs;
}

// Whole days of a band bound: years times 365.25, rounded half to even.
qint64 band_days(int years)
{
    // Half-to-even shows up in these bands: 2 years is 730.5 and gives 730 days, while 30 years is
    // 10957.5 and gives 10958. nearbyint follows the current rounding mode, which is half-to-even
    // by default.
    return qint64(std::nearbyint(years * 365.25));
}

QString grouped(qint64 n) { return fmt_number(double(n), 0, true); }

// The board's scroll area asks for the board's whole hugged width and gives way to a narrow
// dock down to its minimum, scrolling sideways there.
class BoardScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    void hold(QWidget* host)
    {
        setWidget(host);
        // The filter lets eventFilter see the host's layout requests, without which the area would
        // keep a stale width hint.
        host->installEventFilter(this);
    }
    // The board re-hugs on a timer after each page: the area's hint follows it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        // The base class still has to see the event, since QScrollArea does its own resizing of
        // the widget from this filter.
        return QScrollArea::eventFilter(watched, event);
    }
    QSize sizeHint() const override
    {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        // The frame is added on both sides so that the host fits exactly. The height stays the
        // base class's, because only the width hugs the content.
        return {inner.width() + 2 * frameWidth(), QScrollArea::sizeHint().height()};
    }
};

// A row of controls that wraps onto further lines when the dock is too narrow for it.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~FlowLayout() override
    {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return int(items_.size()); }
    // QList::value gives null for an index out of range, as QLayout's callers expect when they
    // walk the items until null.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same arithmetic that setGeometry applies, so the height asked for and the
    // height used cannot drift apart.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // The minimum is the widest and the tallest single item, not the sum of them, which lets the
    // row shrink until it holds one group per line.
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    static constexpr int H_GAP = 10;
    static constexpr int V_GAP = 4;

    // Walks the items left to right and returns the total height used. With `apply` false nothing
    // is moved. In a width of 200, items 90, 100 and 80 wide put the first two on one line (0 to
    // 90, 100 to 200) and the third on the next.
    int arrange(const QRect& rect, bool apply) const
    {
        int x = rect.x();
        int y = rect.y();
        int line = 0;
        for (QLayoutItem* item : items_) {
            const QSize hint = item->sizeHint();
            // QRect::right() is the last pixel inside, hence the +1. The first test keeps an item
            // wider than the whole row at the start of its line instead of wrapping it for ever
            // onto an emptier one.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                // A line is as tall as its tallest item so far, so the height is added only when
                // the line is closed. The last line is added in the return value.
                y += line + V_GAP;
                line = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + H_GAP;
            line = std::max(line, hint.height());
        }
        return y + line - rect.y();
    }

    QList<QLayoutItem*> items_;
};

// A caption and its controls, kept together when the filter row wraps.
// A captioned group of the filter row in `filters`; its controls are made in it and added to
// its row after the caption.
QWidget* filter_group(const QString& caption, QWidget* filters)
{
    auto* host = new QWidget(filters);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (!caption.isEmpty()) row->addWidget(new QLabel(caption, host));
    return host;
}

// A facet box as wide as FACET_CHARS characters and an icon whatever its entries, sized as
// QComboBox::AdjustToMinimumContentsLengthWithIcon sizes it, without building its pop-up list
// while the panel is made (setting that policy builds it at once).
class FacetBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    QSize sizeHint() const override { return fitted(); }
    QSize minimumSizeHint() const override { return fitted(); }

private:
    QSize fitted() const
    {
        const QFontMetrics& fm = fontMetrics();
        const QSize icon = iconSize();
        // The text area is FACET_CHARS times the width of an X, plus the icon and a gap of 4. The
        // style then adds its own frame and arrow around this size.
        const QSize text(FACET_CHARS * fm.horizontalAdvance(QLatin1Char('X')) + icon.width() + 4,
                         std::max(std::max(qCeil(QFontMetricsF(fm).height()), 14) + 2, icon.height() + 2));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
    }
};

QComboBox* facet_combo(QWidget* parent)
{
    auto* box = new FacetBox(parent);
    box->addItem(ANY);
    box->setMinimumWidth(96);
    box->setToolTip(ANY);
    // The box may be too narrow for a long entry, so the tooltip repeats the current text in full.
    // fill_combo blocks this signal and therefore sets the tooltip itself.
    QObject::connect(box, &QComboBox::currentTextChanged, box, [box](const QString& t) { box->setToolTip(t); });
    return box;
}

QVariant muted(const QVariant&) { return MUTED; }

// The keys here must match those on_results puts into each row. The coupon column also names a
// second row field, "coupon_colour", which is set only on contested coupons.
ColumnSpecs board_columns()
{
    return {
        ColumnSpec{QStringLiteral("code"), QStringLiteral("Code")},
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Name"), .fence = true},
        ColumnSpec{.key = QStringLiteral("coupon"), .title = QStringLiteral("Cpn"), .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_coupon(v); },
                   .colour_key = QStringLiteral("coupon_colour")},
        ColumnSpec{QStringLiteral("maturity"), QStringLiteral("Maturity")},
        ColumnSpec{.key = QStringLiteral("src"), .title = QStringLiteral("Src"), .foreground = muted},
        ColumnSpec{.key = QStringLiteral("years"), .title = QStringLiteral("Yrs"), .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_years(v); }},
        ColumnSpec{.key = QStringLiteral("call"), .title = QStringLiteral("Call"), .foreground = muted},
        ColumnSpec{.key = QStringLiteral("debt_type"), .title = QStringLiteral("Debt type"), .foreground = muted},
        ColumnSpec{.key = QStringLiteral("industry"), .title = QStringLiteral("Industry"), .foreground = muted},
        ColumnSpec{.key = QStringLiteral("country"), .title = QStringLiteral("Issuer ctry"), .foreground = muted},
    };
}

// Both rail tables share these columns. Only the debt-type rows carry a "tip", since their value
// may be shortened.
ColumnSpecs count_columns(const QString& title)
{
    return {ColumnSpec{.key = QStringLiteral("value"), .title = title, .tooltip_key = QStringLiteral("tip")},
            ColumnSpec{.key = QStringLiteral("names"), .title = QStringLiteral("N"), .align = QStringLiteral("right")}};
}

// An invalid QVariant marks the cell as having no value, which an empty string would not.
QVariant text_or_none(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }

QList<QPair<QString, int>> read_facet(const Json& answer, const char* key)
{
    QList<QPair<QString, int>> out;
    for (const Json& row : wire::list(answer, key)) {
        const std::optional<QString> value = wire::text(row, "value");
        const std::optional<qint64> count = wire::integer(row, "count");
        // Rows without a usable value or count are skipped rather than failing the whole facet.
        // The upper limit guards the narrowing to int on the next line.
        if (!value || value->isEmpty() || !count || *count < 0 || *count > std::numeric_limits<int>::max()) continue;
        out.push_back({*value, int(*count)});
    }
    return out;
}

}  // namespace

const QList<TermBand>& BANDS()
{
    // "any" and "perpetual" both lack bounds, so band_dates tells them apart by label. The labels
    // double as the entries of the term box, and its first entry is the initial choice.
    static const QList<TermBand> bands = {
        {QStringLiteral("any"), std::nullopt, std::nullopt},   {QStringLiteral("< 2y"), std::nullopt, 2},
        {QStringLiteral("2\u20135y"), 2, 5},                   {QStringLiteral("5\u201310y"), 5, 10},
        {QStringLiteral("10\u201330y"), 10, 30},               {QStringLiteral("30y+"), 30, std::nullopt},
        {QStringLiteral("perpetual"), std::nullopt, std::nullopt},
    };
    return bands;
}

const QStringList& CALL_MODES()
{
    // search_params compares the chosen text with "callable" and "bullet", so renaming an entry
    // here without changing it there would silently drop the filter.
    static const QStringList modes = {QStringLiteral("any"), QStringLiteral("callable"), QStringLiteral("bullet")};
    return modes;
}

const QStringList& SORTS()
{
    // These texts are both the labels shown and the values sent as the "sort" parameter.
    static const QStringList sorts = {QStringLiteral("maturity"), QStringLiteral("coupon"), QStringLiteral("name"),
                                      QStringLiteral("code")};
    return sorts;
}

std::optional<QString> facet_value(const QString& label)
{
    const QString t = label.trimmed();
    if (t.isEmpty() || t == ANY) return std::nullopt;
    static const QRegularExpression count(QStringLiteral(" \\([0-9,]+\\)$"));
    // Only the last bracket is the count, so "Notes (2020) (1,234)" gives "Notes (2020)". The
    // pattern accepts commas because fill_combo writes grouped counts.
    if (count.match(t).hasMatch()) return t.left(t.lastIndexOf(QStringLiteral(" ("))).trimmed();
    return t;
}

// Turns a band's label into the dates sent to the search. For "2–5y" on 2024-01-01 the bounds are
// 730 and 1826 days on, that is 2025-12-31 and 2028-12-31. An open side stays empty, and "any" or
// an unknown label gives no bounds at all.
std::pair<std::optional<QDate>, std::optional<QDate>> band_dates(const QString& label, QDate today)
{
    // Perpetual paper carries one fixed maturity date, so the same date at both ends selects it.
    if (label == QLatin1String("perpetual")) return {PERPETUAL, PERPETUAL};
    for (const TermBand& b : BANDS()) {
        if (b.label != label || b.label == ANY || b.label == QLatin1String("perpetual")) continue;
        std::optional<QDate> from, to;
        if (b.low_years) from = today.addDays(band_days(*b.low_years));
        if (b.high_years) to = today.addDays(band_days(*b.high_years));
        return {from, to};
    }
    return {std::nullopt, std::nullopt};
}

// The perpetual flag is tested first, so it wins even when the hit also has a number of years.
// Exactly 5.0 years falls in "5–10y", and a negative term, of paper already matured, falls in the
// first rung because that has no lower bound.
QString ladder_rung(const BondHit& hit)
{
    if (hit.perpetual) return LADDER_PERPETUAL;
    if (!hit.years_to_maturity) return LADDER_UNDATED;
    const double y = *hit.years_to_maturity;
    for (const Rung& r : LADDER())
        if ((!r.low || y >= *r.low) && (!r.high || y < *r.high)) return r.label;
    // The rungs cover every ordinary number, so only a NaN gets past the loop.
    return LADDER_UNDATED;
}

QList<CountRow> ladder_rows(const QList<BondHit>& hits)
{
    QStringList order;
    for (const Rung& r : LADDER()) order << r.label;
    order << LADDER_PERPETUAL << LADDER_UNDATED;
    QList<int> counts(order.size(), 0);
    // indexOf cannot miss, because ladder_rung returns only labels from LADDER or the two appended
    // above. A new kind of rung must be added to `order` too, or the index would be -1.
    for (const BondHit& h : hits) ++counts[order.indexOf(ladder_rung(h))];
    QList<CountRow> rows;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (counts[i] > 0) rows.push_back({order[i], QString::number(counts[i])});
    return rows;
}

QList<CountRow> class_rows(const QList<BondHit>& hits)
{
    QMap<QString, int> counts;
    for (const BondHit& h : hits) ++counts[h.debt_type.trimmed().isEmpty() ? NOT_CLASSIFIED : h.debt_type];
    std::vector<std::pair<QString, int>> sorted(counts.keyValueBegin(), counts.keyValueEnd());
    // The map hands over the types in alphabetical order and the stable sort keeps that order
    // between equal counts. Note 5, Bond 3 and Agency 3 come out as Note, Agency, Bond.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QList<CountRow> rows;
    for (const auto& [type, n] : sorted) rows.push_back({type, QString::number(n)});
    return rows;
}

QString rail_elide(const QString& text)
{
    if (text.isEmpty()) return MISSING_TEXT;
    if (text.size() <= RAIL_CHARS) return text;
    // One place is kept for the ellipsis: a 30-character type shows its first 25 characters and
    // the ellipsis, 26 in all. The full text goes into the row's tooltip.
    return text.left(RAIL_CHARS - 1) + QStringLiteral("\u2026");
}

// Hits without a coupon are left out rather than counted as zero, and a page with no coupon at all
// has no median. For 3, 4, 5 and 6.5 the two middle values give 4.5.
std::optional<double> median_coupon(const QList<BondHit>& hits)
{
    std::vector<double> coupons;
    for (const BondHit& h : hits)
        if (h.coupon) coupons.push_back(*h.coupon);
    if (coupons.empty()) return std::nullopt;
    std::sort(coupons.begin(), coupons.end());
    const std::size_t n = coupons.size();
    return n % 2 == 1 ? coupons[n / 2] : (coupons[n / 2 - 1] + coupons[n / 2]) / 2.0;
}

// Built at start-up from SEP, which must therefore stay defined above it in this file: constants
// in one file are initialised in the order they are written.
const QString BsrcPanel::FOOTNOTE = QStringList{
    QStringLiteral("this is a terms screen and it carries no price and no yield — EODHD's bond pricing is a snapshot "
                   "frozen around 2023, the newest vendor timestamp anywhere in the feed is 2023-10-02, and the server "
                   "refuses to serve a stale number that would render exactly like a live one"),
    QStringLiteral("so there is no spread, no duration and no ladder priced off a curve: every one of them needs a price"),
    QStringLiteral("the classification filters reach only the instruments the vendor classified — about half carry a "
                   "debt type or an industry and a third an issuer country — so a filtered count is a count of the "
                   "classified, which is what the ribbon's classified cell says"),
    QStringLiteral("the maturity comes from the instrument NAME on most of this universe, because the vendor's own "
                   "Maturity_Date is a 0000-00-00 sentinel far more often than a date, and the Src column says which "
                   "reading each row used"),
    QStringLiteral("a coupon printed in red is contested: the vendor's field and the name disagree, and neither wins by "
                   "rule — open BDES to see both readings"),
    QStringLiteral("perpetual means the vendor published 3999-12-31, its own spelling of paper that never matures, and "
                   "no term is computed from it"),
    QStringLiteral("matured paper is excluded unless you ask for it, and 52 instruments are already past"),
    QStringLiteral("the issuer column is absent because the vendor fills it on 2.8 % of rows — the name carries the "
                   "issuer here"),
    QStringLiteral("everything on this feed is USD"),
    QStringLiteral("double-click a row for its BDES"),
    QStringLiteral("Ctrl+E exports the board"),
}.join(SEP);

// Builds the widgets and wires them up but sends no request; refresh does that. Changing a filter
// does not search by itself: the query box's return key, the run button and the page buttons do.
BsrcPanel::BsrcPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("BSRC — Bond Search"));
    // Polishing applies the style sheet's font first, so that the width measured on the next line
    // is the final one. The title then cannot be squeezed by the toolbar.
    frame_.title->ensurePolished();
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    query_ = new QLineEdit;
    query_->setObjectName(QStringLiteral("query_box"));
    query_->setPlaceholderText(QStringLiteral("name / code / cusip"));
    query_->setMinimumWidth(118);
    query_->setMaximumWidth(170);
    run_ = new QPushButton(QStringLiteral("run ▶"), this);
    run_->setObjectName(QStringLiteral("run_button"));
    run_->setMinimumWidth(run_->sizeHint().width());
    back_ = new QPushButton(QStringLiteral("‹"));
    back_->setFixedWidth(26);
    back_->setObjectName(QStringLiteral("pageStep"));
    back_->setToolTip(QStringLiteral("previous page"));
    // Both page buttons start disabled, and on_results enables them once there is a page to step
    // from.
    back_->setEnabled(false);
    forward_ = new QPushButton(QStringLiteral("›"));
    forward_->setFixedWidth(26);
    forward_->setObjectName(QStringLiteral("pageStep"));
    forward_->setToolTip(QStringLiteral("next page"));
    forward_->setEnabled(false);
    frame_.toolbar->addWidget(query_);
    frame_.toolbar->addWidget(run_);
    frame_.toolbar->addWidget(back_);
    frame_.toolbar->addWidget(forward_);

    // The filter row is placed first and each control made in the group it stays in: a
    // control moved after it was measured is styled again with its list popup.
    auto* filters = new QWidget(this);
    frame_.outer->addWidget(filters);
    auto* flow = new FlowLayout(filters);
    auto group = [&](const QString& caption) {
        QWidget* host = filter_group(caption, filters);
        flow->addWidget(host);
        return host;
    };
    // Finds the row through the control's parent, so a control must be created with its group as
    // parent before it is placed.
    auto place = [](QWidget* control) { control->parentWidget()->layout()->addWidget(control); };
    debt_ = facet_combo(group(QStringLiteral("debt")));
    debt_->setObjectName(QStringLiteral("debt_box"));
    place(debt_);
    industry_ = facet_combo(group(QStringLiteral("ind")));
    industry_->setObjectName(QStringLiteral("industry_box"));
    place(industry_);
    country_ = facet_combo(group(QStringLiteral("ctry")));
    country_->setObjectName(QStringLiteral("country_box"));
    place(country_);
    QWidget* coupon_group = group(QStringLiteral("cpn"));
    coupon_min_ = new QLineEdit(coupon_group);
    coupon_min_->setObjectName(QStringLiteral("coupon_min_box"));
    coupon_min_->setPlaceholderText(QStringLiteral("min"));
    coupon_min_->setFixedWidth(62);
    place(coupon_min_);
    coupon_max_ = new QLineEdit(coupon_group);
    coupon_max_->setObjectName(QStringLiteral("coupon_max_box"));
    coupon_max_->setPlaceholderText(QStringLiteral("max"));
    coupon_max_->setFixedWidth(62);
    place(coupon_max_);
    QWidget* term_group = group(QStringLiteral("term"));
    // The term group holds the band, the call mode and the matured box, so the three wrap as one
    // unit.
    band_ = new QComboBox(term_group);
    band_->setObjectName(QStringLiteral("band_box"));
    for (const TermBand& b : BANDS()) band_->addItem(b.label);
    place(band_);
    call_ = new QComboBox(term_group);
    call_->setObjectName(QStringLiteral("call_box"));
    call_->addItems(CALL_MODES());
    place(call_);
    matured_ = new QCheckBox(QStringLiteral("matured"), term_group);
    matured_->setObjectName(QStringLiteral("matured_box"));
    matured_->setToolTip(QStringLiteral("include paper whose maturity is already past — 52 instruments"));
    place(matured_);
    QWidget* sort_group = group(QStringLiteral("sort"));
    sort_ = new QComboBox(sort_group);
    sort_->setObjectName(QStringLiteral("sort_box"));
    sort_->addItems(SORTS());
    place(sort_);
    page_size_ = new QSpinBox(sort_group);
    page_size_->setObjectName(QStringLiteral("page_size_box"));
    // The range has to come before the value: a spin box starts with a maximum of 99 and would
    // clamp 100 to it.
    page_size_->setRange(1, 500);
    page_size_->setValue(100);
    page_size_->setToolTip(QStringLiteral("page size"));
    place(page_size_);

    model_ = new BoardModel(board_columns(), this);
    model_->setObjectName(QStringLiteral("board_model"));
    ladder_model_ = new BoardModel(count_columns(QStringLiteral("Term")), this);
    class_model_ = new BoardModel(count_columns(QStringLiteral("Debt type")), this);
    ladder_model_->setObjectName(QStringLiteral("ladder_model"));
    class_model_->setObjectName(QStringLiteral("class_model"));

    // The board and the rail are placed before their tables are made, each table in the
    // widget it stays in: a table moved after its first measure is styled again, whole.
    // In a narrow dock the board scrolls sideways instead of widening the panel.
    auto* board_scroll = new BoardScroll(this);
    board_scroll->setFrameShape(QFrame::NoFrame);
    board_scroll->setWidgetResizable(true);
    // Vertical scrolling is left to the table inside; this area only scrolls sideways.
    board_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    board_scroll->setMinimumWidth(240);
    frame_.add_board(board_scroll);
    auto* board_host = new QWidget;
    board_scroll->hold(board_host);
    // QScrollArea switches the widget's background filling on when it takes it over, so this must
    // come after hold to have an effect.
    board_host->setAutoFillBackground(false);
    board_scroll->viewport()->setAutoFillBackground(false);
    auto* board_row = new QHBoxLayout(board_host);
    board_row->setContentsMargins(0, 0, 0, 0);
    board_ = make_table_view(model_, {.export_panel = this, .parent = board_host});
    board_->setObjectName(QStringLiteral("board"));
    board_row->addWidget(board_, 0, Qt::AlignLeft);
    install_double_click_drill(board_, this);

    ScrollingRail rail = scrolling_rail(RAIL_MIN_WIDTH);
    frame_.add_side(rail.area, 1);
    QWidget* rail_body = rail.area->widget();
    // Both rail tables are built the same way, each in a titled box, from the models made above.
    // They fit their height to their rows, and the stretch after the loop keeps the boxes at the
    // top.
    for (auto [title, model] : {std::pair{QStringLiteral("Maturity ladder"), ladder_model_},
                                std::pair{QStringLiteral("By debt type"), class_model_}}) {
        auto* box = new SectionBox(title, nullptr, rail_body);
        rail.blocks->addWidget(box);
        box->set_content(make_table_view(model, {.export_panel = this, .fit_height = true, .parent = box}), true);
    }
    rail.blocks->addStretch(1);
    status_ = end_panel(frame_, FOOTNOTE);

    // The lambdas matter for the buttons: clicked carries a bool, which would land in run_search's
    // keep_offset if the method were connected directly. A fresh search thus starts again at the
    // first page.
    connect(query_, &QLineEdit::returnPressed, this, [this] { run_search(); });
    connect(run_, &QPushButton::clicked, this, [this] { run_search(); });
    connect(back_, &QPushButton::clicked, this, [this] { page_back(); });
    connect(forward_, &QPushButton::clicked, this, [this] { page_forward(); });
}

BsrcPanel::~BsrcPanel() = default;

QLabel* BsrcPanel::status_label() const { return status_; }

QAbstractItemModel* BsrcPanel::main_model() const { return model_; }

// Starts the load with the facets alone; on_facets runs the search once the filter boxes are
// filled. Arguments given to the panel replace the query text, while an empty argument list leaves
// what the user typed.
void BsrcPanel::refresh()
{
    const QString opening = args().join(QLatin1Char(' ')).trimmed();
    if (!opening.isEmpty()) query_->setText(opening);
    ++search_seq_;  // a search still in flight belongs to the previous load
    show_status(QStringLiteral("loading the universe…"));
    api().get(*this, QStringLiteral("/v1/bonds/facets"), [this](const Json& a) { on_facets(a); },
              [this](const ApiError& e) {
                  // Without facets the combos offer "any" alone.
                  facets_.reset();
                  for (QComboBox* box : {debt_, industry_, country_}) fill_combo(box, {});
                  on_api_error(e);
              });
}

// Parses into a local Facets first, so a rejected answer leaves the stored facets and the filter
// boxes as they were.
void BsrcPanel::on_facets(const Json& answer)
{
    Facets f;
    f.debt_type = read_facet(answer, "debt_type");
    f.industry_group = read_facet(answer, "industry_group");
    f.issuer_country = read_facet(answer, "issuer_country");
    if (const Json* coverage = wire::object(answer, "coverage")) {
        QMap<QString, int> by_status;
        // Coverage maps each fetch status to a number of instruments, and universe() adds these
        // up. Entries that are not a count within int range are skipped.
        for (auto it = coverage->begin(); it != coverage->end(); ++it) {
            const std::optional<qint64> n = wire::integer(it.value());
            if (n && *n >= 0 && *n <= std::numeric_limits<int>::max()) by_status[QString::fromStdString(it.key())] = int(*n);
        }
        for (auto it = by_status.constBegin(); it != by_status.constEnd(); ++it) f.coverage.push_back({it.key(), it.value()});
    }
    if (f.coverage.isEmpty()) {
        // A universe always has a fetch state: an answer without one is not a facets answer.
        show_status(QStringLiteral("facets: unreadable answer"), true);
        return;
    }
    facets_ = f;
    // The boxes are filled before the search because search_params reads their current text.
    fill_combo(debt_, f.debt_type);
    fill_combo(industry_, f.industry_group);
    fill_combo(country_, f.issuer_country);
    run_search();
}

void BsrcPanel::fill_combo(QComboBox* box, const QList<QPair<QString, int>>& entries)
{
    const QString previous = box->currentText();
    // Clearing and refilling would otherwise emit a text change for each intermediate state. The
    // signals resume when the blocker goes out of scope.
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(ANY);
    for (const auto& [value, count] : entries) box->addItem(QStringLiteral("%1 (%2)").arg(value, grouped(count)));
    // The earlier choice is matched by its whole label, count included, and the box falls back to
    // "any" when that label is absent.
    const int at = box->findText(previous);
    box->setCurrentIndex(at >= 0 ? at : 0);
    box->setToolTip(box->currentText());
}

// Reads every control at the moment of the search and leaves a parameter out when its control
// imposes nothing. The date is passed in, so one call uses a single "today" for both ends of the
// band.
QueryParams BsrcPanel::search_params(QDate today) const
{
    QueryParams p;
    p.push_back({QStringLiteral("sort"), sort_->currentText()});
    p.push_back({QStringLiteral("limit"), page_size_->value()});
    p.push_back({QStringLiteral("offset"), offset_});
    const QString q = query_->text().trimmed();
    if (!q.isEmpty()) p.push_back({QStringLiteral("q"), q});
    const auto facet = [&](const char* key, const QComboBox* box) {
        // facet_value strips the count from the label and returns nothing for "any", so the server
        // receives the bare value or no parameter.
        if (const std::optional<QString> v = facet_value(box->currentText())) p.push_back({QString::fromLatin1(key), *v});
    };
    facet("debt_type", debt_);
    facet("industry_group", industry_);
    facet("issuer_country", country_);
    const auto coupon = [&](const char* key, const QLineEdit* box) {
        bool ok = false;
        const double v = box->text().trimmed().toDouble(&ok);
        // An empty box or one that is not a finite number adds no bound, and the search goes on
        // without it.
        if (ok && std::isfinite(v)) p.push_back({QString::fromLatin1(key), v});
    };
    coupon("coupon_min", coupon_min_);
    coupon("coupon_max", coupon_max_);
    const auto [from, to] = band_dates(band_->currentText(), today);
    if (from) p.push_back({QStringLiteral("maturity_from"), from->toString(Qt::ISODate)});
    if (to) p.push_back({QStringLiteral("maturity_to"), to->toString(Qt::ISODate)});
    // Three states are needed: true for callable, false for bullet, and no parameter for "any",
    // which must not be sent as false.
    if (call_->currentText() == QLatin1String("callable")) p.push_back({QStringLiteral("callable_only"), true});
    else if (call_->currentText() == QLatin1String("bullet")) p.push_back({QStringLiteral("callable_only"), false});
    if (matured_->isChecked()) p.push_back({QStringLiteral("include_matured"), true});
    return p;
}

// Paging passes true to keep the offset it has just moved; other callers start at row 0, since an
// old offset could lie beyond the new result.
void BsrcPanel::run_search(bool keep_offset)
{
    if (!keep_offset) offset_ = 0;
    // The answer must carry the newest number to be used. If search 5 starts while 4 is under way,
    // the answer to 4 is ignored, be it a result or an error.
    const int seq = ++search_seq_;
    show_status(QStringLiteral("searching…"));
    api().get(*this, QStringLiteral("/v1/bonds/search"), search_params(app_clock::today()),
              [this, seq](const Json& a) {
                  if (seq == search_seq_) on_results(a);
              },
              [this, seq](const ApiError& e) {
                  if (seq == search_seq_) on_api_error(e);
              });
}

// Prefers the limit the server reported for the loaded page, because the spin box may have been
// changed since. With 100 rows loaded and the box now at 50, the next page still starts 100
// further on, and no row is skipped or repeated.
int BsrcPanel::page_size() const
{
    return page_ && page_->limit ? *page_->limit : page_size_->value();
}

void BsrcPanel::page_forward()
{
    // Stops when the next page would start at or past the end: at offset 200 with 100 a page, 300
    // is beyond a total of 250.
    if (!page_ || offset_ + page_size() >= page_->total) return;
    offset_ += page_size();
    run_search(true);
}

void BsrcPanel::page_back()
{
    if (offset_ <= 0) return;
    // The offset need not be a multiple of the page size, so it is held at zero: 60 less 100 gives
    // 0.
    offset_ = std::max(0, offset_ - page_size());
    run_search(true);
}

// Takes in one answer and redraws everything that depends on it. An answer without a total or a
// results array is refused before any state changes.
void BsrcPanel::on_results(const Json& answer)
{
    const std::optional<qint64> total = wire::integer(answer, "total");
    if (!total || !wire::member(answer, "results") || !wire::member(answer, "results")->is_array()) {
        // The previous page stays up.
        show_status(QStringLiteral("search: unreadable answer"), true);
        return;
    }
    QList<BondHit> hits;
    for (const Json& row : wire::list(answer, "results")) hits.push_back(read_bond_hit(row));
    Page page;
    // A total outside int range is replaced by the number of rows received, so that paging still
    // has a usable figure.
    page.total = *total >= 0 && *total <= std::numeric_limits<int>::max() ? int(*total) : int(hits.size());
    const std::optional<qint64> limit = wire::integer(answer, "limit");
    // An absent or implausible limit stays unset, and page_size then falls back to the spin box.
    if (limit && *limit > 0 && *limit <= 100000) page.limit = int(*limit);
    // The hits and the page are stored before any drawing, because render_ribbon and status_text
    // read these members and not the locals.
    hits_ = hits;
    page_ = page;

    BoardEntries rows;
    for (const BondHit& h : hits_) {
        BoardRow row{{QStringLiteral("code"), text_or_none(h.code)},
                     {QStringLiteral("name"), display_name(h.name, h.code)},
                     {QStringLiteral("coupon"), h.coupon ? QVariant(*h.coupon) : QVariant()},
                     {QStringLiteral("maturity"), h.perpetual ? QStringLiteral("perpetual") : fmt_maturity(h.maturity)},
                     {QStringLiteral("src"), text_or_none(h.maturity_source)},
                     {QStringLiteral("years"), h.years_to_maturity ? QVariant(*h.years_to_maturity) : QVariant()},
                     {QStringLiteral("call"), fmt_call(h.callable)},
                     {QStringLiteral("debt_type"), text_or_none(h.debt_type)},
                     {QStringLiteral("industry"), text_or_none(h.industry_group)},
                     {QStringLiteral("country"), text_or_none(h.issuer_country)}};
        if (h.coupon_conflict) row.set(QStringLiteral("coupon_colour"), DOWN_RED);
        // The code is pasted into command text, so a row gets a command only when its code passes
        // is_bond_code. Other rows are still listed, but without one.
        if (is_bond_code(h.code)) row.set(QStringLiteral("command"), QStringLiteral("BDES %1").arg(h.code));
        rows.push_back(row);
    }
    model_->set_rows(rows);
    BoardEntries ladder;
    for (const CountRow& r : ladder_rows(hits_))
        ladder.push_back(BoardRow{{QStringLiteral("value"), r.value}, {QStringLiteral("names"), r.names}});
    ladder_model_->set_rows(ladder);
    BoardEntries classes;
    for (const CountRow& r : class_rows(hits_))
        classes.push_back(BoardRow{{QStringLiteral("value"), rail_elide(r.value)},
                                   {QStringLiteral("tip"), r.value},
                                   {QStringLiteral("names"), r.names}});
    class_model_->set_rows(classes);
    render_ribbon();
    back_->setEnabled(offset_ > 0);
    // Counts the rows actually received: offset 200 with 50 hits reaches a total of 250, and the
    // button goes off.
    forward_->setEnabled(offset_ + int(hits_.size()) < page_->total);
    show_status(status_text());
}

// The universe is the sum of all fetch states, fetched or not, and is unknown until the facets
// have loaded.
std::optional<qint64> BsrcPanel::universe() const
{
    if (!facets_) return std::nullopt;
    qint64 sum = 0;
    for (const auto& c : facets_->coverage) sum += c.second;
    return sum;
}

void BsrcPanel::render_ribbon()
{
    const qsizetype n = hits_.size();
    const bool empty = n == 0;
    StatItems items;
    QString matched = MISSING_TEXT;
    if (page_) {
        matched = grouped(page_->total);
        // A full page is marked because more matches may lie beyond it, though a last page that
        // happens to be full is marked too.
        if (n >= page_size()) matched += QStringLiteral(" · at limit");
    }
    items.push_back({QStringLiteral("matched"), matched});
    items.push_back({QStringLiteral("showing"),
                     empty ? MISSING_TEXT : QStringLiteral("%1\u2013%2").arg(grouped(offset_ + 1), grouped(offset_ + n))});
    const std::optional<qint64> uni = universe();
    items.push_back({QStringLiteral("universe"), uni ? grouped(*uni) : MISSING_TEXT});
    QStringList fetched;
    if (facets_)
        for (const auto& [status, count] : facets_->coverage) fetched << QStringLiteral("%1 %2").arg(grouped(count), status);
    items.push_back({QStringLiteral("fetched"), fetched.isEmpty() ? MISSING_TEXT : fetched.join(SEP)});
    QString classified = MISSING_TEXT;
    // The test for a positive universe also prevents a division by zero.
    if (facets_ && uni && *uni > 0) {
        qint64 typed = 0;
        for (const auto& d : facets_->debt_type) typed += d.second;
        // The share is of the whole universe and not of the matches: 4,200 typed instruments out
        // of 10,000 give 42%.
        classified = QStringLiteral("%1% by debt type").arg(fmt_fixed(100.0 * double(typed) / double(*uni), 0, false));
    }
    items.push_back({QStringLiteral("classified"), classified});
    const std::optional<double> median = median_coupon(hits_);
    items.push_back({QStringLiteral("median cpn"), median ? fmt_coupon(*median) : MISSING_TEXT});
    qsizetype perpetual = 0, contested = 0;
    // These two counts, like the median above, describe the page on screen and not all the
    // matches.
    for (const BondHit& h : hits_) {
        perpetual += h.perpetual ? 1 : 0;
        contested += h.coupon_conflict ? 1 : 0;
    }
    items.push_back({QStringLiteral("perpetual"), empty ? MISSING_TEXT : QString::number(perpetual)});
    items.push_back({QStringLiteral("contested cpn"), empty ? MISSING_TEXT : QString::number(contested)});
    items.push_back({QStringLiteral("sort"), sort_->currentText()});
    frame_.set_stats(items);
    frame_.ribbon()->set_min_cell_chars(13);
}

// Combines the page's match count with the number of instruments still pending. That middle part
// disappears when no facets are loaded or nothing is pending.
QString BsrcPanel::status_text() const
{
    QStringList parts;
    parts << QStringLiteral("%1 of %2 matched").arg(hits_.size()).arg(page_ ? page_->total : 0);
    if (facets_)
        for (const auto& [status, count] : facets_->coverage)
            if (status == QLatin1String("pending") && count > 0)
                parts << QStringLiteral("%1 instruments still unfetched").arg(count);
    parts << QStringLiteral("terms only — no price, no yield");
    return parts.join(SEP);
}

}  // namespace functions::credit
