/*
 * Fetches the forwards of a currency pair and tabulates them with a notional converted at each
 * one. A change of pair or tenors asks for a reload, while an edited notional goes to rerender(),
 * which rebuilds the rows from the answer in held_. arrived() fills held_ and fail() empties it
 * together with the table and the spot line, so the two stay in step. What is typed passes through
 * frd_tenor_list() or frd_notional() before use.
 */
#include "functions/fx/frd_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "functions/fx/pair_boxes.h"
#include "widgets/board_model.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::fx {
namespace {

const QString FORWARD_PATH = QStringLiteral("/v1/fx/forward");
const QString HINT = QStringLiteral("CIP-implied from government curves — indicative, pairs need both legs curved (USD/NOK/EUR/KRW/CAD)");

QVariant white(const QVariant&) { return WHITE; }

ColumnSpec right(const QString& key, const QString& title, CellFormatter formatter = default_formatter, bool updown = false)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right"), .formatter = std::move(formatter),
                      .updown = updown};
}

ColumnSpecs columns()
{
    // The keys are the ones rerender() writes into each row, so both places must change together.
    // Only the points arrive as a number and need a formatter here; the other cells arrive as
    // finished text.
    return {
        ColumnSpec{.key = QStringLiteral("tenor"), .title = QStringLiteral("Tenor"), .foreground = white},
        right(QStringLiteral("forward"), QStringLiteral("Forward")),
        right(QStringLiteral("points"), QStringLiteral("Points"),
              [](const QVariant& raw) {
                  // A missing point value arrives as a null variant, which is printed as the
                  // missing mark rather than as zero.
                  const std::optional<double> v = to_float(raw);
                  return v ? fmt_signed(*v, 4) : MISSING_TEXT;
              },
              true),
        right(QStringLiteral("rate_base"), QStringLiteral("r(base)")),
        right(QStringLiteral("rate_quote"), QStringLiteral("r(quote)")),
        right(QStringLiteral("at_forward"), QStringLiteral("Notional@Fwd")),
    };
}

QLineEdit* line_box(const QString& name, const QString& text, int width)
{
    auto* box = new QLineEdit(text);
    box->setObjectName(name);
    box->setFixedWidth(width);
    return box;
}

// A caption and its field, kept on one row when the toolbar wraps.
QWidget* captioned(const QString& caption, QWidget* field)
{
    auto* group = new QWidget;
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(toolbar_caption(caption));
    row->addWidget(field);
    return group;
}

}  // namespace

QString frd_tenor_list(const QString& typed)
{
    // For example " 3,0,x,012,3" becomes "3,012,3": the blank is trimmed, "0" and "x" are dropped,
    // and the rest stays as typed.
    QStringList kept;
    for (const QString& part : typed.split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        // The empty test is needed because all_of is true for an empty range. The comparison is
        // with the ASCII digits, since QChar's own digit test also accepts those of other scripts.
        const bool digits = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // Looking for one digit other than 0 tells that the value is above 0 without converting
        // it, so a very long part cannot overflow.
        if (digits && std::any_of(t.begin(), t.end(), [](QChar c) { return c != u'0'; })) kept << t;
    }
    return kept.isEmpty() ? FRD_DEFAULT_TENORS : kept.join(QLatin1Char(','));
}

std::optional<double> frd_notional(const QString& typed)
{
    // A comma counts as grouping and not as a decimal mark: "1,250,000" is 1250000 and "1,5" is
    // 15.
    QString text = typed;
    text.remove(QLatin1Char(','));
    text.remove(QLatin1Char(' '));
    if (text.isEmpty()) return std::nullopt;
    const std::optional<double> value = to_float(text);
    // Infinity and NaN are refused here because they would spread into every converted amount.
    // Zero and negative values pass.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

FrdPanel::FrdPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("FRD — FX Forwards"));
    title->setMinimumWidth(title->sizeHint().width());
    pair_ = new PairBoxes(api, this);
    pair_->setObjectName(QStringLiteral("pair"));
    toolbar->addWidget(pair_);
    toolbar->addSpacing(12);
    tenors_ = line_box(QStringLiteral("tenor_box"), FRD_DEFAULT_TENORS, 90);
    toolbar->addWidget(captioned(QStringLiteral("tenors (m)"), tenors_));
    notional_ = line_box(QStringLiteral("notional_box"), FRD_DEFAULT_NOTIONAL, 110);
    toolbar->addWidget(captioned(QStringLiteral("notional"), notional_));

    spot_ = new QLabel(this);
    spot_->setObjectName(QStringLiteral("spot_label"));
    set_tone(spot_, TONE_ACCENT);
    outer->addWidget(spot_);
    model_ = new BoardModel(columns(), this);
    table_ = make_table_view(model_, {.size_mode = QStringLiteral("stretch"), .export_panel = this});
    table_->setObjectName(QStringLiteral("forwards_table"));
    outer->addWidget(table_, 1);
    auto* hint = new QLabel(HINT, this);
    hint->setObjectName(QStringLiteral("hint_label"));
    hint->setWordWrap(true);
    set_tone(hint, TONE_CAPTION);
    outer->addWidget(hint);
    status_ = end_toolbar(outer, toolbar);

    // The two text fields signal on Enter or when they lose focus, so half-typed text starts
    // neither a request nor a new rendering. The notional is not part of the request, hence the
    // shorter route.
    connect(pair_, &PairBoxes::changed, this, [this] { reload(); });
    connect(tenors_, &QLineEdit::editingFinished, this, [this] { reload(); });
    connect(notional_, &QLineEdit::editingFinished, this, [this] { rerender(); });
}

FrdPanel::~FrdPanel() = default;

QLabel* FrdPanel::status_label() const { return status_; }
QAbstractItemModel* FrdPanel::main_model() const { return model_; }
QString FrdPanel::display_title() const { return QStringLiteral("FRD ") + pair_->pair_text(); }

void FrdPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    // Arguments that form no pair leave the boxes alone. The pair is selected before the base
    // class takes the context, so a load that follows from there reads the new pair.
    if (const auto pair = parse_pair(args)) pair_->select(pair->first, pair->second);
    Panel::set_context(security, args);
}

void FrdPanel::refresh()
{
    // Returns before any request; the answer held and the rows on screen are left as they were.
    if (pair_->identical()) {
        show_status(QStringLiteral("base and quote are identical"), true);
        return;
    }
    show_status(QStringLiteral("loading…"));
    // The tenor list is never empty here, because frd_tenor_list() falls back to the default.
    const QueryParams params = {{QStringLiteral("base"), pair_->base()},
                                {QStringLiteral("quote"), pair_->quote()},
                                {QStringLiteral("tenors"), frd_tenor_list(tenors_->text())}};
    api().get(*this, FORWARD_PATH, params, [this](const Json& answer) { arrived(answer); },
              [this](const ApiError& e) { on_api_error(e); });
}

void FrdPanel::arrived(const Json& answer)
{
    // Checked before reading, because read_fx_forward() has no way to report a bad shape.
    if (!fx_forward_readable(answer)) {
        fail(QStringLiteral("malformed answer"));
        return;
    }
    held_ = read_fx_forward(answer);
    rerender();
}

void FrdPanel::on_api_error(const ApiError& error) { fail(error.text()); }

void FrdPanel::fail(const QString& text)
{
    // With nothing held, a later edit of the notional cannot bring the old rows back or write over
    // the error text.
    held_.reset();
    spot_->clear();
    model_->set_rows({});
    show_status(text, true);
}

void FrdPanel::rerender()
{
    // True before the first answer and after a failure; the status line then keeps its message.
    if (!held_) return;
    const FxForward& fwd = *held_;
    const std::optional<double> notional = frd_notional(notional_->text());
    spot_->setText(fwd.spot ? QStringLiteral("spot %1 (%2)").arg(fmt_rate4(fwd.spot), fwd.spot_date) : QString());
    BoardEntries rows;
    for (const FxForwardPoint& p : fwd.points) {
        QString at_forward = MISSING_TEXT;
        // Needs both factors, otherwise the cell shows the missing mark. A notional of 1000000 at
        // a forward of 11.2345 gives 11234500, rounded to whole units and followed by the quote
        // currency.
        if (p.forward && notional) at_forward = fmt_number(std::round(*notional * *p.forward), 0) + QLatin1Char(' ') + fwd.quote;
        // The points stay a number, null when missing, so that the column can sign them itself.
        rows << BoardRow{{QStringLiteral("tenor"), tenor_label(p.tenor_months)},
                         {QStringLiteral("forward"), fmt_rate4(p.forward)},
                         {QStringLiteral("points"), p.forward_points ? QVariant(*p.forward_points) : QVariant()},
                         {QStringLiteral("rate_base"), fmt_fraction_pct(p.rate_base)},
                         {QStringLiteral("rate_quote"), fmt_fraction_pct(p.rate_quote)},
                         {QStringLiteral("at_forward"), at_forward}};
    }
    model_->set_rows(rows);
    // A notional that does not read costs only the last column and this note; the forwards are
    // still shown.
    const QString note = notional ? QStringLiteral("notional %1 %2").arg(fmt_number(std::round(*notional), 0), fwd.base)
                                  : QStringLiteral("bad notional");
    show_status(QStringLiteral("%1 tenors · %2").arg(fwd.points.size()).arg(note));
}

}  // namespace functions::fx
