#pragma once
// ECWB: the workbench over the whole macro catalogue. Two slots, A and B, each a series and
// a transform, and an optional operation between them on the dates both hold, on one date
// chart. Every macro board's "ECWB {key}" and "ECWB {key} {key2}" drill-down lands here.
//
// Each fetch (key, server transform) is kept for the life of the panel, so switching back to
// a transform already seen redraws at once; a reload reads the catalogue again but keeps
// the fetched series. The real transform divides a series by its own country's CPI index in
// the client; neither it nor the operations ever interpolate.
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include "analytics/series.h"
#include "payloads/macro_catalog.h"
#include "payloads/macro_rows.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QLabel;

namespace functions::macro {

// A fetch: a catalogue key and its server transform ("level", "yoy", "pop" or "rebase").
using EcwbFetch = QPair<QString, QString>;

inline const QStringList ECWB_TRANSFORMS = {QStringLiteral("level"), QStringLiteral("yoy"), QStringLiteral("pop"),
                                            QStringLiteral("rebase"), QStringLiteral("real")};
inline const QString ECWB_NO_OPERATION = QStringLiteral("—");
inline const QString ECWB_SPREAD = QStringLiteral("A \u2212 B");
inline const QString ECWB_RATIO = QStringLiteral("A \u00f7 B");
inline const QString ECWB_NONE = QStringLiteral("(none)");

// The deflator of a series for the real transform: "{country}.CPI" when it is one of the
// country's CPI index rows, else the first such row in catalogue order; none without one.
std::optional<QString> ecwb_deflator(const QList<MacroCatalogRow>& catalog, const QString& key);

// What a slot needs, derived afresh at every recompute.
struct EcwbSlotEmpty {};
struct EcwbSlotNoDeflator {
    QString key;
};
struct EcwbSlotReady {
    QString key;
    QString transform;
    QList<EcwbFetch> fetches;  // the series first, then a real slot's deflator
    QString deflator;          // real only
};
using EcwbSlot = std::variant<EcwbSlotEmpty, EcwbSlotNoDeflator, EcwbSlotReady>;

EcwbSlot ecwb_slot(const QList<MacroCatalogRow>& catalog, const QString& key, const QString& transform);

class EcwbPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "ECWB";

    explicit EcwbPanel(ApiClient& api, QWidget* parent = nullptr);
    ~EcwbPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    // No table: the base's "nothing to export".
    std::optional<QString> export_content() const override { return std::nullopt; }

    // The points of the operation last drawn (empty when none was).
    const Series& result_points() const { return result_points_; }

private:
    struct Resolved {
        Series points;
        QString label;
    };

    void catalog_arrived(const Json& answer);
    void fill_series_box(QComboBox* box);
    void select_key(QComboBox* box, const QString& key);
    QString key_of(const QComboBox* box) const;
    EcwbSlot slot_state(const QComboBox* series, const QComboBox* transform) const;
    void recompute();
    void fetch(const EcwbFetch& fetch);
    void draw(const EcwbSlot& a, const EcwbSlot& b);
    std::optional<Resolved> resolve(const EcwbSlot& slot) const;

    ElidedLabel* status_ = nullptr;
    QComboBox* series_a_ = nullptr;
    QComboBox* transform_a_ = nullptr;
    QComboBox* operation_ = nullptr;
    QComboBox* series_b_ = nullptr;
    QComboBox* transform_b_ = nullptr;
    MultiLineChart* chart_ = nullptr;

    QList<MacroCatalogRow> catalog_;
    QHash<EcwbFetch, ::macro::MacroObservations> cache_;
    QSet<EcwbFetch> in_flight_;
    Series result_points_;
};

}  // namespace functions::macro
