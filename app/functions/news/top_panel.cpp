/*
 * Fetches a ranking of symbols by news article count and shows it as a table. refresh() sends the
 * chosen window and market, read_top_news() turns the answer into typed entries, and top_rows()
 * turns those into board rows for the model. A change in either combo box updates the panel title
 * and reloads. A row that carries a command sends it out through open_cn() when it is
 * double-clicked.
 */
#include "functions/news/top_panel.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "functions/news/market_combo.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::news {
namespace {

const QString RIGHT = QStringLiteral("right");

// An absent number becomes an invalid QVariant, so the cell holds no value instead of a zero that
// would read as a measured tone.
QVariant opt(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

// A count that does not read prints as 0, and the cast drops a fraction, so 12.9 shows as 12.
QString count_text(const QVariant& raw)
{
    const std::optional<double> v = to_float(raw);
    return v ? QString::number(qint64(*v)) : QStringLiteral("0");
}

QString tone_text(const QVariant& raw) { return fmt_signed(raw, 2); }

// Polarity closer to zero than 0.05 counts as neutral: -0.04 is dim amber, while 0.05 itself is
// already green and -0.05 red. With no value there is no colour to return.
QVariant tone_colour(const QVariant& raw)
{
    const std::optional<double> v = to_float(raw);
    if (!v) return {};
    if (std::abs(*v) < 0.05) return AMBER_DIM;
    return *v > 0 ? UP_GREEN : DOWN_RED;
}


}  // namespace

TopNewsPayload read_top_news(const Json& answer)
{
    TopNewsPayload out;
    out.hours = wire::integer(answer, "hours");
    for (const Json& row : wire::list(answer, "top")) {
        // Members that are not objects are dropped, so the payload can be shorter than the array
        // in the answer. refresh() looks at both to tell an empty ranking from an unreadable one.
        if (!row.is_object()) continue;
        out.top.push_back({wire::text_or_empty(row, "symbol"), wire::integer(row, "security_id"), wire::integer(row, "count"),
                           wire::number(row, "avg_polarity"), wire::text_or_empty(row, "latest_headline"), wire::text_or_empty(row, "latest_at")});
    }
    return out;
}

QString top_stamp(const QString& stamp)
{
    const QString s = stamp.trimmed();
    if (s.isEmpty()) return MISSING_TEXT;
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    // The plain ISO form is tried when the form with milliseconds gives no valid time.
    if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODate);
    // The caller's text goes back untrimmed, so an unreadable stamp shows as it arrived.
    if (!t.isValid()) return stamp;
    // The stamp's own wall-clock time with its offset from UTC: the stories of one window come
    // from many zones, and a bare local time reads hours older or newer than it is.
    const int offset = t.offsetFromUtc();
    // The sign is taken from the offset itself and the digits from its absolute value, because the
    // hours alone would lose the sign for offsets under an hour. For -12600 seconds, 12600 / 3600
    // gives 03 and the remaining 1800 / 60 gives 30, so the text is "-03:30".
    const QString zone = offset == 0 ? QStringLiteral("UTC")
                                     : QStringLiteral("%1%2:%3")
                                           .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                           .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                                           .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    return t.toString(QStringLiteral("MM-dd HH:mm ")) + zone;
}

BoardEntries top_rows(const TopNewsPayload& answer)
{
    BoardEntries rows;
    int rank = 0;
    for (const TopNewsEntry& e : answer.top) {
        // The rank is the position in the answer, counted from 1; it is not read from the server,
        // so the order of the entries must be kept.
        BoardRow row{{QStringLiteral("rank"), ++rank},
                     {QStringLiteral("symbol"), e.symbol},
                     {QStringLiteral("count"), e.count ? QVariant(*e.count) : QVariant()},
                     {QStringLiteral("avg_polarity"), opt(e.avg_polarity)},
                     {QStringLiteral("latest_headline"), e.latest_headline},
                     {QStringLiteral("at"), top_stamp(e.latest_at)}};
        // The first dot splits ticker from exchange: "AAPL.US" gives "AAPL" and "US". Requiring a
        // position above zero rejects both a symbol without a dot (-1) and one with an empty
        // ticker (0).
        const qsizetype dot = e.symbol.indexOf(QLatin1Char('.'));
        if (e.security_id && dot > 0)
            if (const auto command = format_command(e.symbol.left(dot), e.symbol.mid(dot + 1), QStringLiteral("CN")))
                row.set(QStringLiteral("command"), *command);
        rows.push_back(row);
    }
    return rows;
}

// The label is what the combo box and the title show and the number is the hours sent to the
// server. set_context() compares labels with a lower-cased argument, so a label with a capital
// letter could not be chosen from the command line.
const QList<std::pair<QString, int>>& TopNewsPanel::WINDOWS()
{
    static const QList<std::pair<QString, int>> ALL = {
        {QStringLiteral("6h"), 6}, {QStringLiteral("24h"), 24}, {QStringLiteral("3d"), 72}, {QStringLiteral("1w"), 168}};
    return ALL;
}

const QString TopNewsPanel::HINT =
    QStringLiteral("ranked by article count — attention, not importance · polarity averages provider-scored articles "
                   "only · double-click → CN");

TopNewsPanel::TopNewsPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("TOP — News Attention"));
    // Holding the title at its full width makes other parts of the toolbar give way first in a
    // narrow panel.
    frame.title->setMinimumWidth(frame.title->sizeHint().width());
    window_box_ = new QComboBox;
    window_box_->setObjectName(QStringLiteral("window_box"));
    // The hours travel as item data, which selected_hours() reads back, so the label never has to
    // be parsed.
    for (const auto& [label, hours] : WINDOWS()) window_box_->addItem(label, hours);
    window_box_->setCurrentText(QStringLiteral("24h"));
    window_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    market_box_ = new QComboBox;
    market_box_->setObjectName(QStringLiteral("market_box"));
    market_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* reload_button = ::reload_button(this);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("window")));
    frame.toolbar->addWidget(window_box_);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("market")));
    frame.toolbar->addWidget(market_box_);
    frame.toolbar->addWidget(reload_button);

    model_ = new BoardModel({ColumnSpec{.key = QStringLiteral("rank"), .title = QStringLiteral("#"), .align = RIGHT},
                             ColumnSpec{QStringLiteral("symbol"), QStringLiteral("Symbol")},
                             ColumnSpec{.key = QStringLiteral("count"), .title = QStringLiteral("Articles"), .align = RIGHT,
                                        .formatter = count_text},
                             ColumnSpec{.key = QStringLiteral("avg_polarity"), .title = QStringLiteral("Avg pol"),
                                        .align = RIGHT, .formatter = tone_text, .foreground = tone_colour},
                             ColumnSpec{QStringLiteral("latest_headline"), QStringLiteral("Latest headline")},
                             ColumnSpec{QStringLiteral("at"), QStringLiteral("At")}},
                            this);
    model_->setObjectName(QStringLiteral("board_model"));
    view_ = make_table_view(model_, {.export_panel = this});
    view_->setObjectName(QStringLiteral("board_view"));
    frame.add_board(view_, 1);
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { open_cn(index.row()); });
    status_ = end_panel(frame, HINT);

    // The combo boxes are filled and preset before their change signals are connected below, so
    // building the panel does not start a reload. The market list is filled again whenever the
    // client's meta data changes.
    populate_markets(market_box_, api.meta());
    connect(&api, &ApiClient::meta_changed, this, [this] { populate_markets(market_box_, this->api().meta()); });
    const auto changed = [this] {
        emit title_changed(display_title());
        reload();
    };
    connect(window_box_, &QComboBox::currentTextChanged, this, changed);
    connect(market_box_, &QComboBox::currentTextChanged, this, changed);
}

QLabel* TopNewsPanel::status_label() const { return status_; }

QString TopNewsPanel::display_title() const { return QStringLiteral("TOP %1").arg(window_box_->currentText()); }

int TopNewsPanel::selected_hours() const { return window_box_->currentData().toInt(); }

// The first argument may name a window, such as "3d" or " 1W "; other words leave the window as it
// is. The security is ignored and the base class is given none, since the ranking is not about one
// name.
void TopNewsPanel::set_context(const std::optional<SecuritySummary>&, const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        const QString word = arguments.front().trimmed().toLower();
        for (const auto& [label, hours] : WINDOWS())
            if (label == word) {
                // Without the block, setting the text would run the change handler and reload in
                // the middle of taking the arguments. The title signal it would have sent is
                // emitted once at the end instead.
                const QSignalBlocker block(window_box_);
                window_box_->setCurrentText(label);
            }
    }
    Panel::set_context(std::nullopt, arguments);
    emit title_changed(display_title());
}

void TopNewsPanel::refresh()
{
    QueryParams query{{QStringLiteral("hours"), selected_hours()}, {QStringLiteral("limit"), LIMIT}};
    const QString market = market_box_->currentText();
    // The market parameter is left out for "all" and for a list that is still empty, which leaves
    // the ranking unrestricted.
    if (!market.isEmpty() && market != QLatin1String("all")) query.push_back({QStringLiteral("market"), market});
    show_status(QStringLiteral("loading…"));
    api().get(
        *this, QStringLiteral("/v1/news/top"), query,
        [this](const Json& answer) {
            const TopNewsPayload payload = read_top_news(answer);
            const Json& list = wire::list(answer, "top");
            // A ranking whose members all arrived with other types reads as blank rows: reported.
            const bool blank = !list.empty() && std::none_of(payload.top.begin(), payload.top.end(), [](const TopNewsEntry& e) {
                return !e.symbol.isEmpty();
            });
            // This return comes before set_rows(), so a malformed answer leaves the earlier rows
            // on the board under the error text.
            if (!answer.is_object() || blank) return show_status(QStringLiteral("malformed news ranking"), true);
            // The rows are set before the empty check, so a valid but empty ranking clears the
            // board.
            model_->set_rows(top_rows(payload));
            int scored = 0;
            for (const TopNewsEntry& e : payload.top) scored += e.avg_polarity ? 1 : 0;
            if (payload.top.isEmpty()) return show_status(QStringLiteral("no tagged articles in the window"));
            // The status names the window the server reports in its answer, not the one selected
            // in the combo box.
            const QString hours = payload.hours ? QString::number(*payload.hours) : MISSING_TEXT;
            show_status(QStringLiteral("%1 symbols · last %2h · %3 with sentiment").arg(payload.top.size()).arg(hours).arg(scored));
        },
        [this](const ApiError& e) { on_api_error(e); });
}

// Rows to which top_rows() gave no command yield an empty string, and a double-click on them does
// nothing.
void TopNewsPanel::open_cn(int row)
{
    const QString command = model_->command_at(row);
    if (!command.isEmpty()) emit command_requested(command);
}

}  // namespace functions::news
