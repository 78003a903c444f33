#pragma once
// The panel's security and up to five more as lines rebased to 100 on a shared date axis:
// COMP on split-adjusted closes, TRA on total-return closes. The whole history of every line
// is loaded once; the range buttons only choose the visible window and the day each line is
// rebased at, so older history stays reachable by zooming out at the same scale. Each line
// keeps its own trading days; no currency is converted.
//
// The extra symbols are the command's arguments ("AAPL COMP MSFT GSPC:INDX"); symbols added
// on the panel are appended to them, so a saved layout or workspace restores the comparison.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "shell/command/symbol_resolver.h"
#include "shell/panels/panel.h"

class ElidedButton;
class ElidedLabel;
class MultiLineChart;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace functions::charting {

// One loaded line: its (day, close) points, oldest first, every close readable.
struct CompLine {
    QString symbol;
    std::vector<std::pair<QString, double>> points;
};

// One drawn line: its rebased points (epoch seconds of the day, value) and the x of its
// anchor, the first point at or after its range start.
struct CompDrawnLine {
    QString symbol;
    std::vector<double> xs;
    std::vector<double> ys;
    double start_x = 0;
};

class CompPanel : public Panel {
    Q_OBJECT
public:
    // The functions the class serves: the mnemonic and the adjustment it sends.
    struct Options {
        QString mnemonic;
        QString adjustment;  // "split" or "total"
    };
    // COMP and TRA.
    static const std::vector<Options>& FUNCTIONS();
    // The most lines a comparison holds, the primary included.
    static constexpr int MAX_SERIES = 6;

    explicit CompPanel(ApiClient& api, const Options& options, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override;

    QString adjustment() const { return adjustment_; }
    QString range_label() const { return range_label_; }
    // The lines in order of arrival, and the texts of the legs that failed, in order.
    const std::vector<CompLine>& lines() const { return lines_; }
    const QStringList& failed() const { return failed_; }

    // Adds a symbol as the box and the "add" button do (trimmed, upper-cased; empty does
    // nothing).
    void add_symbol(const QString& text);
    // The status text the panel would write now.
    QString status_text() const;
    // The lines as drawn for the remembered range (lines without points left out).
    std::vector<CompDrawnLine> drawn() const;

private:
    void load_leg(const QString& typed);
    void request_bars(const QString& symbol, qint64 id);
    void on_bars(const QString& symbol, const Json& answer);
    // Why a leg is not drawn: no security answers to its text, its request failed (the
    // error's text kept), or its history holds no close.
    enum class Miss { NoMatch, Failed, NoData };
    void fail_leg(const QString& text, Miss why = Miss::NoMatch, const QString& error = QString());
    void on_range_clicked(const QString& label);
    void redraw();
    QString status_text(std::size_t drawn_lines) const;
    int start_index(const CompLine& line) const;

    QString adjustment_;
    SymbolResolver resolver_;
    std::vector<CompLine> lines_;
    QStringList failed_;
    QStringList unmatched_, errored_, empty_;
    QString last_error_;
    QString range_label_ = QStringLiteral("1Y");

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QButtonGroup* range_group_ = nullptr;
    QList<ElidedButton*> range_buttons_;
    QLineEdit* box_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QPushButton* reset_button_ = nullptr;
    MultiLineChart* chart_ = nullptr;
};

}  // namespace functions::charting
