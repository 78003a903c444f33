#pragma once
// QSCR: three published earnings-quality diagnostics on one card, each with its statement
// inputs on screen: the Piotroski F-score (nine signals; a signal that cannot be computed
// leaves the count and its denominator), the Beneish M-score (eight weighted indices,
// withheld unless all resolve) and the Sloan accrual ratio. The server computes them from
// the stored statements in one request; the panel arranges, formats and colours them.
#include <QList>
#include <QString>

#include <optional>

#include "functions/company/qscr_payload.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"

class ElidedLabel;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class StatRibbon;
struct ApiError;

namespace functions::company {

class FlipBody;

// Display forms of the scorecard's figures ("—" for a missing value).
namespace qscr {
// A signal's number: millions from a magnitude of 10,000, else up to four decimals with the
// trailing zeros (and a trailing point) dropped: 98,000,000 "98.0", 0.12345 "0.1235", 3 "3".
QString fmt_signal(const QVariant& value);
// Three decimals: an index's value.
QString fmt_index(const QVariant& value);
// Signed, three decimals: a coefficient or a term.
QString fmt_term(const QVariant& value);
// true "pass", false "fail", anything else "—".
QString fmt_result(const QVariant& value);
}  // namespace qscr

class QscrPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "QSCR";

    explicit QscrPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    QString display_title() const override;
    std::optional<QString> export_content() const override;

    // The board rows of the held answer (none held: empty).
    BoardEntries board_rows() const;
    BoardEntries beneish_rows() const;
    BoardEntries input_rows() const;

    // Arrival and failure; public so that a test can hand them over.
    void on_answer(const Json& answer);
    void on_failed(const QString& error);

    // The answer shown.
    const std::optional<QualityPayload>& payload() const { return payload_; }

private:
    void render();
    StatItems ribbon_items() const;
    void write_status();

    QComboBox* period_ = nullptr;
    QPushButton* reload_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    ElidedLabel* status_ = nullptr;
    BoardModel* signals_ = nullptr;
    BoardModel* beneish_ = nullptr;
    BoardModel* inputs_ = nullptr;
    QTableView* signals_view_ = nullptr;
    SectionBox* beneish_box_ = nullptr;
    SectionBox* accruals_box_ = nullptr;
    SectionBox* coverage_box_ = nullptr;
    SectionBox* inputs_box_ = nullptr;
    KvPairs accruals_;
    KvPairs coverage_;
    FlipBody* body_ = nullptr;

    std::optional<QualityPayload> payload_;
    // What the ribbon and the rail's blocks show, kept to mark them stale after a failure.
    StatItems shown_ribbon_;
    KvEntries shown_accruals_;
    KvEntries shown_coverage_;
};

}  // namespace functions::company
