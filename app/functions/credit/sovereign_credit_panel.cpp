/*
 * Shows a downloaded list of countries as a filterable table, in one of two column layouts fixed
 * by the mode at construction. refresh() requests the list, on_answer() checks it and stores it in
 * payload_, and render() copies the rows matching the filter into the model. Typing in the filter
 * runs render() alone, so it works on the stored payload without a request. load_failed_ carries
 * the outcome of the latest load into render(), which decides by it whether to write the status
 * line.
 */
#include "functions/credit/sovereign_credit_panel.h"

#include <nlohmann/json.hpp>

#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/api_client.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::credit {
namespace {

const QString SOURCE = QStringLiteral("Annual sovereign-risk editions (agency ratings, sovereign CDS, default spreads "
                                      "and risk premia), re-served by the terminal server");

// The match is exact and case-sensitive; any other mode string selects the ratings layout.
bool csdr(const QString& mode) { return mode == QLatin1String("csdr"); }

// Trimming serves only the test for blankness; text that has content is returned with its spaces
// intact.
QString text_cell(const QString& t) { return t.trimmed().isEmpty() ? MISSING_TEXT : t; }

}  // namespace

SovereignCreditModel::SovereignCreditModel(const QString& mode, QObject* parent) : QAbstractTableModel(parent), mode_(mode)
{
    // The order of these headers must match the column cases in data(). "As-of" has to stay last,
    // since data() finds that column by position.
    if (csdr(mode_))
        headers_ = {QStringLiteral("Country"), QStringLiteral("ISO3"), QStringLiteral("CDS bp"),
                    QStringLiteral("CDS\u2212CH bp"), QStringLiteral("AdjDflt bp"), QStringLiteral("CRP"),
                    QStringLiteral("ERP"), QStringLiteral("As-of")};
    else
        headers_ = {QStringLiteral("Country"), QStringLiteral("ISO3"), QStringLiteral("Region"), QStringLiteral("Moody's"),
                    QStringLiteral("S&P"), QStringLiteral("Fitch"), QStringLiteral("As-of")};
}

void SovereignCreditModel::set_rows(QList<SovereignCountryRow> rows, std::optional<QString> edition)
{
    beginResetModel();
    rows_ = std::move(rows);
    // The edition changes inside the same reset as the rows, so a repaint never compares new rows
    // with the previous edition's date.
    edition_ = std::move(edition);
    endResetModel();
}

int SovereignCreditModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int SovereignCreditModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(headers_.size()); }

QVariant SovereignCreditModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
    if (role == Qt::DisplayRole) return headers_.at(section);
    return {};
}

QVariant SovereignCreditModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= headers_.size()) return {};
    const SovereignCountryRow& r = rows_.at(index.row());
    const int c = index.column();
    // Column 7 in the spreads layout, 6 in the ratings layout.
    const int as_of = int(headers_.size()) - 1;
    if (role == Qt::DisplayRole) {
        if (c == 0) return text_cell(r.country_name);
        if (c == 1) return text_cell(r.country_iso3);
        // The columns both layouts share are answered first, so the mode-specific cases below
        // start at 2.
        if (c == as_of) return text_cell(r.as_of_date);
        if (csdr(mode_)) {
            switch (c) {
            case 2: return fmt_bp_fraction(r.cds_spread);
            case 3: return fmt_bp_fraction(r.cds_spread_net_of_switzerland);
            case 4: return fmt_bp_fraction(r.adj_default_spread);
            case 5: return fmt_premium(r.country_risk_premium);
            case 6: return fmt_premium(r.equity_risk_premium);
            default: return {};
            }
        }
        switch (c) {
        case 2: return text_cell(r.region);
        case 3: return text_cell(r.moodys_rating);
        case 4: return text_cell(r.sp_rating);
        case 5: return text_cell(r.fitch_rating);
        default: return {};
        }
    }
    // Only the numeric columns of the spreads layout are right-aligned; ratings and other text
    // keep the view's default.
    if (role == Qt::TextAlignmentRole && csdr(mode_) && c >= 2 && c <= 6)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    // Marks a row dated differently from the edition as a whole. A row with a blank date differs
    // too, so its placeholder turns red; without an edition date no row is marked.
    if (role == Qt::ForegroundRole && c == as_of && edition_ && r.as_of_date != *edition_)
        return QColor::fromString(DOWN_RED);
    return {};
}

const std::vector<SovereignCreditPanel::Options>& SovereignCreditPanel::FUNCTIONS()
{
    // The mode strings must be the lower-case form of the codes, because the constructor derives
    // the code by upper-casing the mode.
    static const std::vector<Options> functions = {{QStringLiteral("SOVR"), QStringLiteral("sovr")},
                                                   {QStringLiteral("CSDR"), QStringLiteral("csdr")}};
    return functions;
}

SovereignCreditPanel::SovereignCreditPanel(ApiClient& api, const Options& options, QWidget* parent)
    : SovereignCreditPanel(api, options.mode, parent)
{
}

SovereignCreditPanel::SovereignCreditPanel(ApiClient& api, const QString& mode, QWidget* parent)
    : Panel(api, parent), mode_(csdr(mode) ? QStringLiteral("csdr") : QStringLiteral("sovr"))
{
    const QString code = mode_.toUpper();
    set_mnemonic(code);
    const QString label = csdr(mode_) ? QStringLiteral("Sovereign Credit Spreads") : QStringLiteral("Sovereign Ratings");
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("%1 — %2").arg(code, label));
    title_ = title;
    // Polishing applies the stylesheet before the width is measured; otherwise sizeHint() could
    // reflect an unstyled font and the minimum would not fit the title.
    title_->ensurePolished();
    title_->setMinimumWidth(title_->sizeHint().width());
    toolbar->addWidget(new QLabel(QStringLiteral("filter")));
    filter_ = new QLineEdit;
    filter_->setObjectName(QStringLiteral("filter_box"));
    filter_->setFixedWidth(140);
    toolbar->addWidget(filter_);
    toolbar->addStretch(1);
    edition_ = new QLabel;
    edition_->setObjectName(QStringLiteral("creditEdition"));
    edition_->setTextFormat(Qt::PlainText);  // the date is the server's text
    set_tone(edition_, TONE_ACCENT);
    toolbar->addWidget(edition_);
    reload_ = ::reload_button(this);
    toolbar->addWidget(reload_);

    model_ = new SovereignCreditModel(mode_, this);
    model_->setObjectName(QStringLiteral("board_model"));
    board_ = new BoardView;
    board_->setObjectName(QStringLiteral("board"));
    board_->setModel(model_);
    board_->setAlternatingRowColors(true);
    board_->verticalHeader()->hide();
    board_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    board_->setSelectionBehavior(QAbstractItemView::SelectRows);
    board_->setProperty(NO_HUG, true);
    set_row_height(board_);
    board_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for all sections, which would otherwise set column 0 back to fitting
    // its contents. The country column takes the width left over.
    board_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    outer->addWidget(board_, 1);
    hint_ = new QLabel(SOURCE + (csdr(mode_) ? QStringLiteral(" — an as-of-dated board, not a live monitor. Spreads in bp, "
                                                              "premia in %; sovereign CDS levels date from the edition.")
                                             : QStringLiteral(" — ratings as of the edition date, not a live feed.")));
    hint_->setObjectName(QStringLiteral("hint_label"));
    hint_->setWordWrap(true);
    set_tone(hint_, TONE_CAPTION);
    outer->addWidget(hint_);
    status_ = end_toolbar(outer, toolbar);

    // Connected once the model and status line exist, because render() uses both.
    connect(filter_, &QLineEdit::textChanged, this, [this] { render(); });
}

SovereignCreditPanel::~SovereignCreditPanel() = default;

QLabel* SovereignCreditPanel::status_label() const { return status_; }

QAbstractItemModel* SovereignCreditPanel::main_model() const { return model_; }

void SovereignCreditPanel::refresh()
{
    // Cleared before the request, so that a successful load lets render() write the count again.
    // The rows of the previous load stay on the board meanwhile.
    load_failed_ = false;
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/credit/sovereign"), [this](const Json& a) { on_answer(a); },
              [this](const ApiError& e) {
                  load_failed_ = true;
                  on_api_error(e);
              });
}

void SovereignCreditPanel::on_answer(const Json& answer)
{
    const Json* countries = wire::member(answer, "countries");
    const Json* date = wire::member(answer, "as_of_date");
    // The date may be absent, null or a string; another type makes the whole answer unreadable.
    bool readable = countries && countries->is_array() && (!date || date->is_null() || date->is_string());
    if (readable)
        for (const Json& row : *countries) readable = readable && wire::text(row, "country_name").has_value();
    if (!readable) {
        // The board, edition and filter keep their state.
        load_failed_ = true;
        show_status(QStringLiteral("sovereign answer unreadable"), true);
        return;
    }
    payload_ = read_sovereign_credit(answer);
    edition_->setText(payload_.as_of_date ? QStringLiteral("edition %1").arg(*payload_.as_of_date)
                                          : QStringLiteral("no editions stored"));
    render();
}

void SovereignCreditPanel::render()
{
    // Both sides are upper-cased and matched as substrings of the name or the ISO3 code, so "de"
    // finds Sweden by name and DEU by code. A blank filter keeps every row.
    const QString needle = filter_->text().trimmed().toUpper();
    QList<SovereignCountryRow> shown;
    for (const SovereignCountryRow& r : payload_.countries)
        if (needle.isEmpty() || r.country_name.toUpper().contains(needle) || r.country_iso3.toUpper().contains(needle))
            shown.push_back(r);
    // Taken before the move below, after which the list's size can no longer be relied on.
    const qsizetype count = shown.size();
    // The model receives a filtered copy while payload_ keeps the full list, so clearing the
    // filter brings back every country.
    model_->set_rows(std::move(shown), payload_.as_of_date);
    // Filtering re-renders what is stored; a failed load's error stays on the status line.
    if (load_failed_) return;
    // With a filter the count shows matches over the total: 2 matches among 150 countries read
    // "2/150", and no filter reads "150".
    const QString counted = needle.isEmpty() ? QString::number(payload_.countries.size())
                                             : QStringLiteral("%1/%2").arg(count).arg(payload_.countries.size());
    show_status(QStringLiteral("%1 countries · annual sovereign-risk editions, not a live feed").arg(counted));
}

}  // namespace functions::credit
