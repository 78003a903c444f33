#pragma once
// BSRC: a terms screen of the server's stored bond registry. Text, debt type, industry,
// issuer country, a coupon range, a maturity band, the call feature and matured paper narrow
// it; the server sorts and pages it. Beside the board: the page's maturity ladder and its
// debt-type breakdown. The registry carries no usable price, so no price, yield, spread or
// duration is shown. A double-click opens the bond's BDES.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "core/api_client.h"
#include "functions/credit/bond_format.h"
#include "shell/panels/panel.h"
#include "widgets/panel_frame.h"

class BoardModel;
class ElidedButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace functions::credit {

// Term bands: label and bounds in years; "perpetual" is the vendor's never-maturing date.
struct TermBand {
    QString label;
    std::optional<int> low_years;
    std::optional<int> high_years;
};
const QList<TermBand>& BANDS();
inline const QDate PERPETUAL{3999, 12, 31};
inline const QString LADDER_PERPETUAL = QStringLiteral("perpetual");
inline const QString LADDER_UNDATED = QStringLiteral("no maturity");
const QStringList& CALL_MODES();
const QStringList& SORTS();

// The facet value behind a combo label: none for "" or "any"; "Senior Note (3,488)" gives
// "Senior Note"; any other label trimmed.
std::optional<QString> facet_value(const QString& label);
// (maturity from, maturity to) of a band as of `today`.
std::pair<std::optional<QDate>, std::optional<QDate>> band_dates(const QString& label, QDate today);
// The ladder rung a hit falls on.
QString ladder_rung(const BondHit& hit);
struct CountRow {
    QString value;  // the rung, or the debt type ("not classified" for none)
    QString names;  // the count as text
};
// Counts per rung in ladder order, empty rungs left out.
QList<CountRow> ladder_rows(const QList<BondHit>& hits);
// Counts per debt type, by count descending and then by type.
QList<CountRow> class_rows(const QList<BondHit>& hits);
// A rail cell: "—" for empty, the text up to 26 characters, else 25 characters and "…".
QString rail_elide(const QString& text);
// The median of the parsable coupons (mean of the middle two for an even count).
std::optional<double> median_coupon(const QList<BondHit>& hits);

class BsrcPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "BSRC";
    static const QString FOOTNOTE;

    explicit BsrcPanel(ApiClient& api, QWidget* parent = nullptr);
    ~BsrcPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    QString display_title() const override { return QString::fromLatin1(FUNCTION); }

    // Runs a search; unless `keep_offset`, from the first page.
    void run_search(bool keep_offset = false);
    QueryParams search_params(QDate today) const;
    void page_forward();
    void page_back();

private:
    struct Facets {
        QList<QPair<QString, int>> debt_type, industry_group, issuer_country;
        QList<QPair<QString, int>> coverage;  // by status text
    };
    struct Page {
        int total = 0;
        std::optional<int> limit;
    };

    void on_facets(const Json& answer);
    void on_results(const Json& answer);
    void fill_combo(QComboBox* box, const QList<QPair<QString, int>>& entries);
    void render_ribbon();
    QString status_text() const;
    int page_size() const;
    std::optional<qint64> universe() const;

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QLineEdit* query_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QComboBox* debt_ = nullptr;
    QComboBox* industry_ = nullptr;
    QComboBox* country_ = nullptr;
    QLineEdit* coupon_min_ = nullptr;
    QLineEdit* coupon_max_ = nullptr;
    QComboBox* band_ = nullptr;
    QComboBox* call_ = nullptr;
    QCheckBox* matured_ = nullptr;
    QComboBox* sort_ = nullptr;
    QSpinBox* page_size_ = nullptr;
    BoardModel* model_ = nullptr;
    BoardModel* ladder_model_ = nullptr;
    BoardModel* class_model_ = nullptr;
    QTableView* board_ = nullptr;
    std::optional<Facets> facets_;
    std::optional<Page> page_;
    QList<BondHit> hits_;
    int offset_ = 0;
    int search_seq_ = 0;
};

}  // namespace functions::credit
