#pragma once
// CF: the SEC filing record of one US-listed company as the server serves it. Which 10-K,
// 10-Q and 8-K filings exist (the newest page of each form), how many days after the covered
// period each was filed, what each 8-K disclosed item by item in the filing's own words, and
// how large the archive is per form, Form 4 included. Links leave the terminal only through
// the checked opener (http and https addresses), and the reader loads no resource.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <optional>

#include "functions/company/context_payloads.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/stat_ribbon.h"

class DualAxisChart;
class ElidedLabel;
class QComboBox;
class QPushButton;
class QSplitter;
class QTableView;

namespace functions::company {


// The filing reader: rich text that loads no resource (no image, no style sheet) and follows
// no link by itself.
class FilingReader : public QTextBrowser {
    Q_OBJECT
public:
    explicit FilingReader(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

class CfPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "CF";
    static constexpr double LATE_DAYS = 95.0;

    explicit CfPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    int page_size() const;
    QString status() const;
    BoardEntries board_rows() const;

    void on_answer(const Json& answer);
    void on_failed(const QString& error);
    void select_row(int row);
    void open_row(int row);
    void open_edgar();

    // Where checked links go; the system's web browser unless a test replaces it.
    std::function<void(const QUrl&)> opener;

private:
    void render();
    void fill_filer();
    void fill_reader();
    void draw_chart();
    StatItems ribbon_items() const;
    void write_status();
    const FilingRow* selected_row() const;
    void open_link(const QString& text);

    QComboBox* page_ = nullptr;
    QPushButton* edgar_ = nullptr;
    QPushButton* reload_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    ElidedLabel* status_ = nullptr;
    BoardModel* board_ = nullptr;
    BoardModel* items_ = nullptr;
    QTableView* board_view_ = nullptr;
    FilingReader* reader_ = nullptr;
    DualAxisChart* chart_ = nullptr;
    QLabel* chart_note_ = nullptr;
    QSplitter* splitter_ = nullptr;
    SectionBox* filings_box_ = nullptr;
    SectionBox* reader_box_ = nullptr;
    SectionBox* filer_box_ = nullptr;
    SectionBox* archive_box_ = nullptr;
    SectionBox* items_box_ = nullptr;
    SectionBox* lag_box_ = nullptr;
    KvPairs filer_rows_, archive_rows_;
    int drawn_ = 0;

    std::optional<FilingsPayload> payload_;
    std::optional<QString> selected_;
    StatItems shown_ribbon_;  // kept to mark it stale after a failure
};

}  // namespace functions::company
