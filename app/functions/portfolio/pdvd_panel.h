#pragma once
// PDVD: the dividend payments one portfolio can expect over the next 3, 6, 12 or 24 months:
// one row per expected payment with its ex-date and payment date, each marked as filed or
// derived, the amount per share, the shares held and the income in the base currency, a bar
// chart of income by payment month and rail blocks that count how much of the calendar rests
// on filings and how much on estimates. The server projects every event; the panel marks the
// derived values and writes the tooltips that say where each value comes from.
#include <QString>

#include <optional>

#include "functions/portfolio/portfolio_analytics_frame.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"

class BarChart;
class QComboBox;

namespace functions::portfolio {

// The mark written directly before a derived date.
inline const QString PDVD_DERIVED = QStringLiteral("\u2248");

// "{n} {noun}", with "s" after the noun unless n is exactly 1.
QString pdvd_plural(qint64 n, const QString& noun);
// The calendar rows of an answer, each with its tooltips and its "TICKER:EXCH DVD" command.
BoardEntries pdvd_board_rows(const Json& answer);
// The payment date's tooltip of one event.
QString pdvd_pay_tooltip(const Json& event);
KvEntries pdvd_coverage_pairs(const Json& answer);
KvEntries pdvd_basis_pairs(const Json& answer);
QString pdvd_chart_note(const Json& answer);
QString pdvd_status(const Json& answer);

class PdvdPanel : public PortfolioAnalyticsPanel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "PDVD";
    static const QString FOOTNOTE;

    explicit PdvdPanel(ApiClient& api, QWidget* parent = nullptr);

    QAbstractItemModel* main_model() const override { return model_; }

    // The horizon in months of the combo's current entry.
    int horizon() const;

protected:
    QString analysis_path(qint64 id) const override;
    QueryParams analysis_query() const override;
    std::optional<QString> malformed(const Json& answer) const override;
    void clear_member() override;
    void render() override;

private:
    QComboBox* horizon_box_ = nullptr;
    BoardModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    BarChart* chart_ = nullptr;
    ElidedLabel* note_ = nullptr;
    KvPairs coverage_;
    KvPairs basis_;
};

}  // namespace functions::portfolio
