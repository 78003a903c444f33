#pragma once
// The macro preset dashboards ILBE, FCON, IFMO and LEAD: one class bound to a fixed preset of
// catalogue series. A strip of the latest values, a checkable list of the preset's series and
// a date chart of the checked ones, each drawn as the server stores it or as a transform the
// server computes ("yoy"). ILBE adds a second view: the real yield curve with the
// decomposition nominal = real + breakeven, every leg read off one shared date.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "analytics/series.h"
#include "core/json.h"
#include "payloads/macro_rows.h"
#include "shell/panels/panel.h"

class BoardModel;
class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QTableView;

namespace functions::macro {

struct CurveTenor {
    int months = 0;
    QString real;
    QString nominal;
    std::optional<QString> breakeven = std::nullopt;  // a cataloged breakeven of this tenor
};

struct CurveView {
    QString label;
    QList<CurveTenor> tenors;
    QString note;
};

// One preset: the function it serves, the toolbar title, the series as (key, transform:
// "level" or a server transform), the keys checked at start (empty: all), an optional dashed
// line on the history chart and an optional curve view.
struct DashPreset {
    QString mnemonic;
    QString title;
    QList<std::pair<QString, QString>> series;
    QStringList checked = {};
    std::optional<double> reference_line = std::nullopt;
    std::optional<CurveView> curve_view = std::nullopt;
};

// "5Y" for 60 months, "18M" for 18.
QString tenor_label(int months);
// Tenor by tenor the real, nominal and cataloged breakeven keys, repeats dropped.
QStringList curve_keys(const CurveView& view);

struct CurveRow {
    int months = 0;
    std::optional<double> nominal, real, breakeven, cataloged, check;
};
struct CurveRows {
    std::optional<QString> date;  // the newest date every loaded leg holds (YYYY-MM-DD)
    QList<CurveRow> rows;         // one per tenor; none without a date
};
// The curve on the newest date every non-empty leg holds; a key missing from `loaded`, or
// without points, counts as not loaded.
CurveRows curve_rows(const CurveView& view, const QHash<QString, Series>& loaded);

class MacroDashPanel : public Panel {
    Q_OBJECT
public:
    using Options = DashPreset;
    static const std::vector<Options>& FUNCTIONS();
    static inline const QString LEVEL = QStringLiteral("level");

    explicit MacroDashPanel(ApiClient& api, const Options& preset, QWidget* parent = nullptr);
    ~MacroDashPanel() override;

    void refresh() override;
    QLabel* status_label() const override;

    const DashPreset& preset() const { return preset_; }
    const QStringList& checked() const { return checked_; }
    bool loaded(const QString& key) const { return loaded_.contains(key); }
    bool requested(const QString& key) const { return requested_.contains(key); }
    CurveRows current_curve() const;
    bool curve_showing() const;

    // The answers, public so that a test can hand them over.
    void latest_arrived(const Json& answer);
    void obs_arrived(const QString& key, const Json& answer);

private:
    QString transform_of(const QString& key) const;
    void fetch_series(const QString& key);
    void rebuild_list();
    void item_changed(QListWidgetItem* item);
    void replot();
    void view_changed(int index);
    void render_curve();
    // A failure of the current load ("{part}: {error}"), kept on the status line.
    void failed(const QString& message);
    void write_status(const QString& text);

    DashPreset preset_;
    QHash<QString, ::macro::MacroLatestRow> latest_;
    QHash<QString, ::macro::MacroObservations> loaded_;
    QStringList checked_;
    QSet<QString> requested_;
    QStringList errors_;

    ElidedLabel* status_ = nullptr;
    QComboBox* view_box_ = nullptr;
    QLabel* strip_ = nullptr;
    QListWidget* list_ = nullptr;
    MultiLineChart* history_ = nullptr;
    QStackedWidget* left_ = nullptr;
    QStackedWidget* right_ = nullptr;
    BoardModel* curve_model_ = nullptr;
    QTableView* curve_view_ = nullptr;
    MultiLineChart* curve_chart_ = nullptr;
};

}  // namespace functions::macro
