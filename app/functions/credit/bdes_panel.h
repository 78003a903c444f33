#pragma once
// BDES: one bond of the server's stored registry — why no price is served, then its identity,
// terms, classification, issuer and provenance, and the issuer's description. The provenance
// block sets the vendor's own coupon and maturity fields beside the readings taken from the
// instrument name, since the two often disagree and neither wins by rule.
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

#include "functions/credit/bond_format.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/panel_frame.h"

class QLineEdit;

namespace functions::credit {

// "—" when missing, else the yes or the no word.
QString fmt_bool(const std::optional<bool>& value, const QString& yes, const QString& no);
// The date text, or "—" when missing or empty.
QString fmt_date(const std::optional<QString>& value);
// "same" when the upper-cased listing country and issuer country name the same country,
// "issued abroad" otherwise, "—" when either is empty.
QString listed_vs_issued(const QString& country, const QString& issuer_country);
// An ISO stamp as "YYYY-MM-DD HH:MM" in its own wall-clock time; "—" for empty; the raw text
// when it does not parse.
QString fmt_fetched_at(const QString& stamp);

class BdesPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "BDES";
    static const QString FOOTNOTE;
    static const QString PROMPT;

    explicit BdesPanel(ApiClient& api, QWidget* parent = nullptr);
    ~BdesPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QString display_title() const override;
    std::optional<QString> export_content() const override;

    // Every argument joined with no separator, trimmed and upper-cased.
    QString requested_code() const;

private:
    struct Block {
        QString title;
        SectionBox* box = nullptr;
        KvPairs pairs;
        KvEntries entries;
    };

    void on_instrument(const Json& answer);
    void render();
    void blank();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QLineEdit* code_ = nullptr;
    ElidedLabel* subheader_ = nullptr;
    QLabel* statement_ = nullptr;
    QLabel* description_ = nullptr;
    SectionBox* description_box_ = nullptr;
    QList<Block> blocks_;
    std::optional<Json> payload_;
};

}  // namespace functions::credit
