/*
 * Edits one alert rule in a modal form: the kind box selects one of six pages, while name,
 * trigger, threshold, flags and note are common to them. The constructor builds the form and then
 * fills it from a stored rule or, failing that, from a given security. Typed symbols go through
 * resolve_symbol(), whose answer arrives later and lands in resolved_, the one security the four
 * symbol pages share. complete() tells whether the form can be sent; body() then builds the JSON
 * and does no checking of its own, so complete() has to come first.
 */
#include "functions/tools/alrt_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "shell/command/symbol_resolver.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "core/wire.h"

namespace functions::tools {
namespace {

// The values double as indexes into KINDS(), the kind box and the stacked pages. A new kind must
// take the same position in this list, in KINDS() and in the constructor's page_form() calls.
enum Page { PRICE, METRIC, MACRO, NEWS, EARNINGS, ECON };

// MACRO and ECON get no symbol row in the constructor, so code must ask this before using symbols_
// or labels_ at a page.
bool has_symbol_page(int page) { return page == PRICE || page == METRIC || page == NEWS || page == EARNINGS; }

// A security's display symbol as typed text: its exchange separator becomes ":" ("EQNR.OL" →
// EQNR:OL) while a ticker's own "." stays ("BRK.B" listed in the US stays BRK.B). Without the
// ticker, the last "." is taken as the separator.
QString typed_symbol(const SecuritySummary& security)
{
    const QString symbol = security.symbol();
    const QString ticker = security.ticker();
    if (!ticker.isEmpty()) {
        // Tested first because a ticker may contain a dot itself: without this, BRK.B would reach
        // the last-dot rule and come out as BRK:B.
        if (symbol == ticker) return symbol;
        // With ticker BRK.B and symbol BRK.B.US the prefix is six characters long, the rest is US,
        // and the result is BRK.B:US.
        if (symbol.startsWith(ticker + QLatin1Char('.')))
            return ticker + QLatin1Char(':') + symbol.mid(ticker.size() + 1);
    }
    const qsizetype dot = symbol.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1), a leading dot and a trailing one. Splitting there would leave an empty
    // ticker or exchange, so the symbol is returned unchanged.
    if (dot <= 0 || dot + 1 >= symbol.size()) return symbol;
    return symbol.left(dot) + QLatin1Char(':') + symbol.mid(dot + 1);
}

// Selects `value` in the box, adding it first when the box does not offer it.
void select_keeping(QComboBox* box, const QString& value)
{
    // An empty value keeps the box's present selection instead of adding a blank item.
    if (value.isEmpty()) return;
    // findText() matches the whole text and its case by default, so "Close" would be added beside
    // "close".
    int i = box->findText(value);
    if (i < 0) {
        box->addItem(value);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

// Appends a page to the stack, so the order of the calls decides the page's index and has to
// follow Page.
QFormLayout* page_form(QStackedWidget* pages)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(page);
    return form;
}

// Text of blanks alone counts as none, which json_text() then turns into a JSON null.
std::optional<QString> text_or_null(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

Json json_text(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(nullptr); }

}  // namespace

// Listed in Page order. The same strings are shown in the kind box and sent as "kind" by body().
const QStringList& AlertDialog::KINDS()
{
    static const QStringList kinds = {QStringLiteral("price"), QStringLiteral("metric"), QStringLiteral("macro"),
                                      QStringLiteral("news"),  QStringLiteral("earnings"), QStringLiteral("econ")};
    return kinds;
}

QString AlertDialog::kind_hint(const QString& kind)
{
    static const QHash<QString, QString> hints = {
        {QStringLiteral("price"), QStringLiteral("threshold is a price in the listing currency (or a % for change_pct)")},
        {QStringLiteral("metric"), QStringLiteral("threshold is the metric's own unit, as DES and SCR show it")},
        {QStringLiteral("macro"), QStringLiteral("threshold is the series' own unit, as ECST shows it")},
        {QStringLiteral("news"),
         QStringLiteral("threshold is an article count in the window — “> 0” is any story, “> 20” is a spike. Each new "
                        "matching article re-fires; the hourly sweep caps that at one alert per hour.")},
        {QStringLiteral("earnings"),
         QStringLiteral("threshold is days until the next stored report date — “< 1” is reports today, “< 2” is today "
                        "or tomorrow")},
        {QStringLiteral("econ"),
         QStringLiteral("threshold is standard deviations of surprise (ECSU's scale) — “> 2” is a big beat, “< -2” a "
                        "big miss; needs 8 prior prints")},
    };
    // A kind without an entry gives an empty hint.
    return hints.value(kind);
}

QString threshold_shown(const Json& value)
{
    const std::optional<double> v = wire::number(value);  // finite only
    if (!v) return {};
    // Fixed notation avoids exponents, and the padding is then cut: 2.500000 becomes 2.5, and
    // 100.000000 becomes "100." and then 100. The loop stops at the point, so zeros of the whole
    // part survive.
    QString text = QString::number(*v, 'f', 6);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    // A tiny negative such as -0.0000001 rounds to -0.000000 and is cut to "-0", which is shown as
    // 0.
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

AlertDialog::AlertDialog(ApiClient& api, SymbolResolver& resolver, const QStringList& metrics,
                         const QList<QPair<QString, QString>>& series, QWidget* parent, const std::optional<Json>& rule,
                         const std::optional<SecuritySummary>& prefill)
    : SubmitDialog(parent), api_(api), resolver_(resolver)
{
    setWindowTitle(rule ? QStringLiteral("Edit alert") : QStringLiteral("New alert"));
    setMinimumWidth(380);
    setModal(true);

    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("alertName"));
    kind_ = new QComboBox;
    kind_->setObjectName(QStringLiteral("alertKind"));
    kind_->addItems(KINDS());
    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("alertPages"));

    // Adds the symbol field with its answer label and files both under the page index.
    // resolve_symbol() and the prefill methods find them there.
    auto symbol_rows = [this](QFormLayout* form, int page, const QString& placeholder) {
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("alertSymbol"));
        field->setPlaceholderText(placeholder);
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("alertResolution"));
        set_tone(label, TONE_CAPTION);
        form->addRow(QStringLiteral("Symbol"), field);
        form->addRow(QString(), label);
        symbols_[page] = field;
        labels_[page] = label;
        // setText() does not emit editingFinished, so prefilling a symbol starts no lookup and
        // leaves the prefilled resolved_ in place.
        connect(field, &QLineEdit::editingFinished, this, [this, page] { resolve_symbol(page); });
    };

    QFormLayout* f = page_form(pages_);
    symbol_rows(f, PRICE, QStringLiteral("EQNR:OL"));
    price_field_ = new QComboBox;
    price_field_->addItems({QStringLiteral("close"), QStringLiteral("change_pct")});
    f->addRow(QStringLiteral("Field"), price_field_);

    f = page_form(pages_);
    symbol_rows(f, METRIC, QStringLiteral("AAPL:US"));
    metric_ = new QComboBox;
    metric_->setObjectName(QStringLiteral("alertMetric"));
    metric_->addItems(metrics);
    f->addRow(QStringLiteral("Metric"), metric_);

    f = page_form(pages_);
    series_ = new QComboBox;
    series_->setObjectName(QStringLiteral("alertSeries"));
    // The key is stored as item data because the visible text may also carry the title. body() and
    // prefill_rule() work with the data.
    for (const auto& [key, title] : series)
        series_->addItem(title.isEmpty() ? key : key + QStringLiteral(" — ") + title, key);
    // The width follows the minimum length set below and not the longest title, so long series
    // names do not stretch the dialog.
    series_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    series_->setMinimumContentsLength(24);
    f->addRow(QStringLiteral("Series"), series_);

    f = page_form(pages_);
    symbol_rows(f, NEWS, QStringLiteral("EQNR:OL (optional)"));
    news_text_ = new QLineEdit;
    news_text_->setPlaceholderText(QStringLiteral("rights issue (optional)"));
    f->addRow(QStringLiteral("Text"), news_text_);
    window_ = new QSpinBox;
    // prefill_rule() clamps a stored window to these same limits; change both together.
    window_->setRange(1, 168);
    window_->setSuffix(QStringLiteral(" h"));
    window_->setValue(DEFAULT_NEWS_WINDOW);
    f->addRow(QStringLiteral("Window"), window_);

    f = page_form(pages_);
    symbol_rows(f, EARNINGS, QStringLiteral("EQNR:OL"));

    f = page_form(pages_);
    country_ = new QLineEdit;
    country_->setPlaceholderText(QStringLiteral("US"));
    release_ = new QLineEdit;
    release_->setPlaceholderText(QStringLiteral("Inflation Rate YoY"));
    measure_ = new QComboBox;
    measure_->addItems({QStringLiteral("std_surprise"), QStringLiteral("surprise")});
    f->addRow(QStringLiteral("Country"), country_);
    f->addRow(QStringLiteral("Release"), release_);
    f->addRow(QStringLiteral("Measure"), measure_);

    op_ = new QComboBox;
    // prefill_rule() selects by position, 0 for gt and 1 for lt, while body() sends the item data.
    op_->addItem(QStringLiteral(">"), QStringLiteral("gt"));
    op_->addItem(QStringLiteral("<"), QStringLiteral("lt"));
    threshold_ = new QLineEdit;
    threshold_->setObjectName(QStringLiteral("alertThreshold"));
    // Six decimals match what threshold_shown() prints. The pattern also accepts an empty text, a
    // lone sign or a lone point, so complete() still has to check that the text is a number.
    threshold_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[+-]?\\d*(\\.\\d{0,6})?$")), threshold_));
    hint_ = new QLabel;
    hint_->setObjectName(QStringLiteral("alertHint"));
    hint_->setWordWrap(true);
    set_tone(hint_, TONE_CAPTION);
    one_shot_ = new QCheckBox(QStringLiteral("disable after first notification"));
    enabled_ = new QCheckBox(QStringLiteral("enabled"));
    enabled_->setChecked(true);
    note_ = new QLineEdit;
    note_->setObjectName(QStringLiteral("alertNote"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Kind"), kind_);
    form->addRow(pages_);
    form->addRow(QStringLiteral("Trigger"), op_);
    form->addRow(QStringLiteral("Threshold"), threshold_);
    form->addRow(QString(), hint_);
    form->addRow(QStringLiteral("One-shot"), one_shot_);
    form->addRow(QString(), enabled_);
    form->addRow(QStringLiteral("Note"), note_);

    auto* layout = new QVBoxLayout(this);
    // The editor never shrinks below what its current page and hint need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addLayout(form);
    add_submit_row(layout);

    connect(kind_, &QComboBox::currentIndexChanged, this, &AlertDialog::kind_changed);
    // The box took its first item before the connection existed, so no signal set the first page's
    // hint; this call does.
    kind_changed(0);
    // A rule wins when both are given, and the security is then ignored.
    if (rule) prefill_rule(*rule);
    else if (prefill) prefill_security(*prefill);
}

// own_ is what resolve_symbol() hands to the resolver, together with callbacks that capture this
// dialog. Its id is withdrawn from the API client when the dialog goes.
AlertDialog::~AlertDialog() { api_.unregister(own_.panel_id()); }

QString AlertDialog::kind() const { return kind_->currentText(); }

// Indexes 0 to 4 end at EARNINGS, the last page with a symbol row; ECON is 5 and gives null.
QLineEdit* AlertDialog::symbol_field(int page) const { return page >= 0 && page < 5 ? symbols_[page] : nullptr; }
QLabel* AlertDialog::resolution_label(int page) const { return page >= 0 && page < 5 ? labels_[page] : nullptr; }

void AlertDialog::kind_changed(int index)
{
    pages_->setCurrentIndex(index);
    hint_->setText(kind_hint(kind_->itemText(index)));
    // Hints differ in length, so the dialog is fitted again after each switch.
    adjustSize();
}

// Fills the four symbol pages at once, so the symbol stays when the user switches between those
// kinds. The security is already known and needs no lookup.
void AlertDialog::prefill_security(const SecuritySummary& security)
{
    resolved_ = security;
    for (int page : {PRICE, METRIC, NEWS, EARNINGS}) {
        symbols_[page]->setText(typed_symbol(security));
        labels_[page]->setText(security.name());
    }
}

void AlertDialog::prefill_rule(const Json& rule)
{
    name_->setText(wire::text_or_empty(rule, "name"));
    const QString kind = wire::text(rule, "kind").value_or(QStringLiteral("price"));
    int page = int(KINDS().indexOf(kind));
    if (page < 0) page = MACRO;  // an unknown kind is read as the last branch: a series
    // Moving to another index runs kind_changed(), which brings up the page and its hint. For
    // index 0 the constructor has done that already.
    kind_->setCurrentIndex(page);
    const QString field = wire::text_or_empty(rule, "field");
    if (has_symbol_page(page)) {
        const Json* s = wire::object(rule, "security");
        // With no security in the rule, resolved_ stays empty and complete() refuses a price,
        // metric or earnings rule until a symbol is resolved.
        if (s && !s->empty()) {
            resolved_ = SecuritySummary(*s);
            symbols_[page]->setText(typed_symbol(*resolved_));
            labels_[page]->setText(resolved_->name());
        }
    }
    switch (page) {
    case PRICE:
        select_keeping(price_field_, field);
        break;
    case METRIC:
        select_keeping(metric_, field);
        break;
    case NEWS: {
        news_text_->setText(wire::text_or_empty(rule, "news_query"));
        const qint64 hours = wire::integer(rule, "window_hours").value_or(0);
        // A missing or zero window takes the default; otherwise 500 becomes 168 and -3 becomes 1.
        // Clamping happens in 64 bits before the cast, so a huge value cannot wrap.
        window_->setValue(hours == 0 ? DEFAULT_NEWS_WINDOW : int(std::clamp<qint64>(hours, 1, 168)));
        break;
    }
    case ECON:
        country_->setText(wire::text_or_empty(rule, "econ_country"));
        release_->setText(wire::text_or_empty(rule, "econ_event"));
        select_keeping(measure_, field);
        break;
    case MACRO: {
        const QString key = wire::text_or_empty(wire::object(rule, "macro") ? *wire::object(rule, "macro") : Json(), "key");
        // Without a key the index stays -1 and the box keeps its present selection.
        int i = key.isEmpty() ? -1 : series_->findData(key);
        // A stored series the catalogue does not offer (or has not sent yet) is kept.
        if (i < 0 && !key.isEmpty()) {
            series_->addItem(key, key);
            i = series_->count() - 1;
        }
        if (i >= 0) series_->setCurrentIndex(i);
        break;
    }
    default: break;
    }
    // A missing or unfamiliar operator is read as gt.
    op_->setCurrentIndex(wire::text(rule, "op").value_or(QStringLiteral("gt")) == QLatin1String("lt") ? 1 : 0);
    if (const Json* t = wire::member(rule, "threshold")) {
        // Keeps two forms of the number. A stored 2.12345678 is shown as 2.123457, and
        // threshold_text() sends the stored digits back as long as the shown text stands, so
        // saving an untouched rule does not round it.
        shown_threshold_ = threshold_shown(*t);
        stored_threshold_ = shown_threshold_.isEmpty() ? QString() : wire::text_or_number(*t).value_or(QString()).trimmed();
        // A number the wire wrote with an exponent goes back in plain digits.
        if (stored_threshold_.contains(QLatin1Char('e'), Qt::CaseInsensitive)) stored_threshold_ = shown_threshold_;
        threshold_->setText(shown_threshold_);
    }
    one_shot_->setChecked(wire::boolean(rule, "one_shot").value_or(false));
    // A rule without this flag opens unticked, whereas a new alert starts ticked.
    enabled_->setChecked(wire::boolean(rule, "enabled").value_or(false));
    note_->setText(wire::text_or_empty(rule, "note"));
}

void AlertDialog::resolve_symbol(int page)
{
    if (!has_symbol_page(page)) return;
    const QString token = symbols_[page]->text().trimmed().toUpper();
    if (token.isEmpty()) return;
    // Dropped before the lookup begins, so complete() refuses a price, metric or earnings rule
    // while the answer is outstanding.
    resolved_.reset();
    own_.bump();  // an answer for text resolved before is dropped
    QLabel* label = labels_[page];
    label->setText(QStringLiteral("resolving…"));
    set_tone(label, TONE_CAPTION);
    // EQNR:OL splits into EQNR and OL. Both AAPL and "AAPL:" give the ticker AAPL with no
    // exchange.
    const qsizetype colon = token.indexOf(QLatin1Char(':'));
    const QString ticker = colon < 0 ? token : token.left(colon);
    std::optional<QString> exchange;
    if (colon >= 0 && colon + 1 < token.size()) exchange = token.mid(colon + 1);
    // The label is captured at the time of asking, so the answer appears on the page that asked
    // even if another kind is now selected.
    resolver_.resolve(
        own_, ticker, exchange,
        [this, label](const SecuritySummary& s) {
            resolved_ = s;
            label->setText(s.name().isEmpty() ? s.symbol() : s.name());
            set_tone(label, TONE_CAPTION);
        },
        [this, label](const QString& message) {
            resolved_.reset();
            label->setText(message);
            set_tone(label, TONE_DOWN);
        });
}

QString AlertDialog::threshold_text() const
{
    const QString typed = threshold_->text().trimmed();
    // Compares text, not an edit flag: changing the number and typing the shown one again also
    // brings back the stored digits.
    if (!stored_threshold_.isEmpty() && typed == shown_threshold_) return stored_threshold_;
    return typed;
}

bool AlertDialog::complete() const
{
    if (name_->text().trimmed().isEmpty()) return false;
    if (!wire::number(Json(threshold_->text().trimmed().toStdString()))) return false;
    const int page = kind_->currentIndex();
    switch (page) {
    case PRICE:
    case METRIC:
    // A resolved security must carry an id as well, since the id is what body() sends.
    case EARNINGS: return resolved_ && resolved_->id();
    case MACRO: return series_->count() > 0;
    // A news rule needs a symbol or a search text; either one is enough.
    case NEWS: return !symbols_[NEWS]->text().trimmed().isEmpty() || !news_text_->text().trimmed().isEmpty();
    case ECON: return !country_->text().trimmed().isEmpty() && !release_->text().trimmed().isEmpty();
    default: return false;
    }
}

// Writes the same keys for every kind and sets those of other kinds to null, so a rule moved from
// news to price also sends null for its old query and window.
Json AlertDialog::body() const
{
    const int page = kind_->currentIndex();
    Json b = Json::object();
    b["name"] = name_->text().trimmed().toStdString();
    b["kind"] = kind().toStdString();
    b["op"] = op_->currentData().toString().toStdString();
    // Sent as a string, which keeps the decimal digits as typed or stored instead of passing them
    // through a double.
    b["threshold"] = threshold_text().toStdString();
    b["one_shot"] = one_shot_->isChecked();
    b["enabled"] = enabled_->isChecked();
    b["note"] = json_text(text_or_null(note_->text()));
    const std::optional<long long> id = resolved_ ? resolved_->id() : std::nullopt;
    Json security = id ? Json(*id) : Json(nullptr);
    // The symbol is optional for news, and emptying the field does not reset resolved_, so the old
    // id has to be dropped here.
    if (page == NEWS && symbols_[NEWS]->text().trimmed().isEmpty()) security = nullptr;
    b["security_id"] = has_symbol_page(page) ? security : Json(nullptr);
    b["macro_key"] = page == MACRO && series_->currentIndex() >= 0 ? Json(series_->currentData().toString().toStdString())
                                                                    : Json(nullptr);
    // Stays null for macro, news and earnings, which have no field to choose.
    Json field = nullptr;
    if (page == PRICE) field = price_field_->currentText().toStdString();
    else if (page == METRIC) field = metric_->currentText().toStdString();
    else if (page == ECON) field = measure_->currentText().toStdString();
    b["field"] = std::move(field);
    b["news_query"] = page == NEWS ? json_text(text_or_null(news_text_->text())) : Json(nullptr);
    b["window_hours"] = page == NEWS ? Json(window_->value()) : Json(nullptr);
    // The country is upper-cased, so "us" goes out as US; the release name keeps its case.
    b["econ_country"] = page == ECON ? Json(country_->text().trimmed().toUpper().toStdString()) : Json(nullptr);
    b["econ_event"] = page == ECON ? Json(release_->text().trimmed().toStdString()) : Json(nullptr);
    return b;
}


}  // namespace functions::tools
