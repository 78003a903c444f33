#pragma once
// NOWN: who owns a Norwegian company and what it owns, from the shareholder register
// (Aksjonærregisteret), one income year's 31 December snapshot at a time. The panel finds a
// company by name or organisasjonsnummer, opens the first match and from then on walks the
// register in place, company to company (double-click a box or a row) and year to year (the
// year selector), without shell commands. One company-year is five requests in flight
// together (shareholders, holdings, history and the ownership graph up and down); answers
// that belong to another company-year than the shareholders answer on screen are held back
// until their own arrives. The board page draws every level both ways on one pan-and-zoom
// canvas; the TABLE page lists the rows per share class; Ctrl+E exports the page showing (the
// tables as CSV, the board as an image of the whole graph).
#include <QString>
#include <QStringList>

#include <optional>

#include "functions/company/nown_register.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/org_chart_layout.h"
#include "widgets/panel_frame.h"

class BoardModel;
class OrgChart;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class SectionBox;

namespace functions::company {

class NownPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NOWN";
    static constexpr double DEFAULT_FOLD_THRESHOLD = 10.0;
    static inline const QString FOLD_THRESHOLD_KEY = QStringLiteral("nown/fold_threshold");
    static const QString FOOTNOTE;
    static const QString HINT;

    explicit NownPanel(ApiClient& api, QWidget* parent = nullptr);

    // A trailing four-digit word is the year; the other words, joined, the query.
    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    std::optional<QString> export_content() const override;
    // The TABLE page as CSV, the board page as a PNG image of the whole graph.
    void export_csv() override;

    // Return in the query box and "search ▶".
    void run_search();
    // Walks to the company with this organisation number, the year kept.
    void open_company(const QString& orgnr);

    // The answers as they land (tests hand them over on a detached panel).
    void on_search(const Json& answer);
    void on_shareholders(const Json& answer);
    void on_holdings(const Json& answer);
    void on_history(const Json& answer);
    void on_graph(const Json& answer);
    void on_graph_failed(const QString& direction, const QString& error);
    void on_failed(const QString& error);

private:
    void search();
    void load();
    void change_year(const QString& text);
    void fill_years(const QList<int>& years);
    QString anchor() const;
    const RegisterHoldingsPayload* paired_holdings() const;
    const OwnershipGraphPayload* paired_graph(const QString& direction) const;
    void update_chart();
    void render_holders_table();
    void render_outbound();
    void render_register_rail();
    void render_graph_rail();
    void render_history();
    void render_other_note();
    void render_matches(const QList<RegisterMatch>& matches);
    void render_selected(const OrgNodePtr& node);
    void write_status();
    void walk_from_row(BoardModel* model, int row, const QString& key);
    // The TABLE page's two tables, made on its first opening.
    void build_table_page();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QLineEdit* query_ = nullptr;
    QComboBox* year_box_ = nullptr;
    ElidedButton* table_toggle_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    OrgChart* chart_ = nullptr;
    QLabel* other_note_ = nullptr;
    BoardModel* holders_model_ = nullptr;
    BoardModel* holdings_model_ = nullptr;
    BoardModel* history_model_ = nullptr;
    BoardModel* matches_model_ = nullptr;
    SectionBox* selected_box_ = nullptr;
    KvPairs selected_rows_;
    KvPairs register_rows_;
    KvPairs graph_rows_;
    SectionBox* matches_block_ = nullptr;

    std::optional<ShareholdersPayload> holders_;
    std::optional<RegisterHoldingsPayload> holdings_;
    std::optional<RegisterHistoryPayload> history_;
    std::optional<RegisterCoverage> search_coverage_;
    std::optional<OwnershipGraphPayload> up_, down_;
    QString up_error_, down_error_;
    std::optional<QString> open_;
    std::optional<int> year_;
    double fold_threshold_ = DEFAULT_FOLD_THRESHOLD;
};

}  // namespace functions::company
