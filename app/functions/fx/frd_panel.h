#pragma once
// FRD: a form over the forwards of a currency pair. The pair, a list of tenors in months and
// a notional in the base currency; per tenor the forward implied by the two government
// curves, its points, both curve rates and the notional converted at the forward. The only
// arithmetic here is the display of the rates in percent and notional × forward; a new
// notional re-renders the answer held, without a request.
#include <QString>
#include <QStringList>

#include <optional>

#include "functions/fx/fx_pair.h"
#include "shell/panels/panel.h"

class BoardModel;
class ElidedLabel;
class QLabel;
class QLineEdit;
class QTableView;
struct ApiError;

namespace functions::fx {

class PairBoxes;

inline const QString FRD_DEFAULT_TENORS = QStringLiteral("1,3,6,12");
inline const QString FRD_DEFAULT_NOTIONAL = QStringLiteral("1000000");

// The tenors to ask for from what was typed: the comma-separated parts of digits alone whose
// value is above 0, as typed (a leading zero kept), in order, repeats kept; the default list
// when none is left.
QString frd_tenor_list(const QString& typed);
// The notional typed, with every "," and blank dropped, read as a number (an exponent form
// too); none for anything else.
std::optional<double> frd_notional(const QString& typed);

class FrdPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "FRD";

    explicit FrdPanel(ApiClient& api, QWidget* parent = nullptr);
    ~FrdPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    // Forgets the answer held and empties the table and the spot line before the error.
    void on_api_error(const ApiError& error) override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

private:
    void arrived(const Json& answer);
    void fail(const QString& text);
    void rerender();

    PairBoxes* pair_ = nullptr;
    QLineEdit* tenors_ = nullptr;
    QLineEdit* notional_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QLabel* spot_ = nullptr;
    BoardModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    std::optional<FxForward> held_;
};

}  // namespace functions::fx
