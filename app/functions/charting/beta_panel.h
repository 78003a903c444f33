#pragma once
// The server's least-squares regression of a security's returns on a benchmark index's,
// unclamped, beside the stored beta metric that is clamped to [0, 3]: the fit's figures, the
// scatter with the fitted line, the rolling beta and whether the two betas agree ("AAPL BETA").
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "core/json.h"
#include "shell/panels/panel.h"

class ElidedButton;
class ElidedLabel;
class MultiLineChart;
class QButtonGroup;
class QComboBox;
class QLabel;
class SectionBox;
using KvPairs = QList<QPair<QLabel*, QLabel*>>;

namespace functions::charting {

// One market's benchmark index, from GET /v1/stats/benchmarks (entries without an id left out).
struct BenchmarkEntry {
    QString market;
    QString code;
    qint64 security_id = 0;
};
QList<BenchmarkEntry> read_benchmarks(const Json& answer);

struct BetaPoint {
    QString date;
    std::optional<double> x, y;  // the benchmark's and the security's log returns, fractions
};

struct BetaFit {
    std::optional<double> beta, alpha, r2, stderr_, adjusted_beta, alpha_annual, correlation;
    std::optional<qint64> obs;
};

struct BetaPayload {
    std::vector<BetaPoint> points;
    std::optional<BetaFit> fit;  // none without a fit, or when beta, r2 or obs is unreadable
    std::vector<std::pair<QString, std::optional<double>>> rolling;
    QString roll;
    std::optional<double> stored_beta;
    QString stored_window, stored_frequency;
    std::optional<std::pair<double, double>> clamp;
    bool at_clamp = false;
    bool has_benchmark = false;
    QString benchmark_symbol, benchmark_currency, security_currency;
    QString benchmark_source, from, to, window, frequency;
    std::optional<qint64> obs;
    QStringList notes;
    // Set when the answer cannot be drawn (no readable observation count).
    QString error;
};
BetaPayload read_beta(const Json& answer);

// "+1.042" / "1.042"; "—" for none.
QString fmt_beta(std::optional<double> v);
QString fmt_plain(std::optional<double> v);
// The "Std error" row: the value with three decimals, then "  (β ≠ 0)" when |β ÷ se| ≥ 1.96
// or "  (β ~ 0)" below; no marker without a beta or with a zero error.
QString stderr_text(std::optional<double> beta, std::optional<double> se);
// The "Agrees" row: "—", "yes" (within 0.05), "no — clamped" or "no — other basis".
QString agrees_text(std::optional<double> beta, std::optional<double> stored, bool at_clamp);

class BetaPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "BETA";
    static constexpr double T_SIGNIFICANT = 1.96;
    static const QStringList& WINDOWS();
    static const QStringList& FREQUENCIES();
    static const QStringList& FIT_ROWS();
    static const QStringList& STORED_ROWS();
    static const QStringList& COVERAGE_ROWS();
    static const QString MARKET_DEFAULT;
    static const QString FOOTNOTE;

    explicit BetaPanel(ApiClient& api, QWidget* parent = nullptr);
    ~BetaPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override;

    const std::optional<BetaPayload>& answer() const { return answer_; }
    const QList<BenchmarkEntry>& benchmarks() const { return benchmarks_; }

private:
    void fill_benchmarks(const Json& answer);
    void fetch();
    void render();

    QList<BenchmarkEntry> benchmarks_;
    bool benchmarks_loaded_ = false;
    std::optional<BetaPayload> answer_;
    QString window_ = QStringLiteral("5Y");
    int fetch_generation_ = 0;

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QComboBox* benchmark_box_ = nullptr;
    QComboBox* frequency_box_ = nullptr;
    QButtonGroup* window_group_ = nullptr;
    QList<ElidedButton*> window_buttons_;
    MultiLineChart* scatter_ = nullptr;
    MultiLineChart* rolling_ = nullptr;
    SectionBox* scatter_block_ = nullptr;
    SectionBox* rolling_block_ = nullptr;
    std::unique_ptr<KvPairs> fit_, stored_, coverage_;
};

}  // namespace functions::charting
