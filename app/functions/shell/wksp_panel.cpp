/*
 * Draws the stored workspaces as a table and turns clicks, Enter and double-clicks into command
 * text. refresh() reads the store through board_rows(), and the table, the totals and the status
 * line come from that one set of rows. The name field is the shared state: set_context() and a
 * click on a row write it, while refresh() and command_for() read it. A button goes through _act()
 * and command_for(), a double-click through _restore_row(); both pass the name through
 * WorkspaceStore::normalize before a command goes out.
 */
#include "functions/shell/wksp_panel.h"

#include <QFont>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"
#include "shell/workspace_store.h"

namespace functions::shell {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString PREVIOUS = QString::fromLatin1(WorkspaceStore::PREVIOUS);

// The single arg(PREVIOUS) belongs to the restore sentence alone and replaces every %1 in it,
// because QString::arg fills all occurrences of the lowest marker at once.
QString footnote()
{
    return QStringList{
        QStringLiteral("a workspace is the panels that were open and where they sat, stored under a name"),
        QStringLiteral("nothing here touches the server: a dock arrangement is measured for the screen it was "
                       "made on, so it lives in this machine's settings and survives an update"),
        QStringLiteral("type WKSP NAME to swap desktops, WKSP SAVE NAME to store the current one, WKSP DEL NAME "
                       "to forget it — the buttons emit those same commands"),
        QStringLiteral("restoring replaces every open panel, so the outgoing desktop is kept as %1 and WKSP %1 "
                       "puts it back — the terminal starts fresh on HOME the same way, with the last session's "
                       "desktop stashed under %1")
            .arg(PREVIOUS),
        QStringLiteral("the Functions column is what a name actually means; a workspace whose geometry this build "
                       "cannot parse still opens its panels in default positions, and one saved by a newer client "
                       "is refused whole rather than half-applied"),
        QStringLiteral("a function this build no longer registers is skipped and the rest still open, so the panel "
                       "count on a restore can read lower than the one stored here"),
        QStringLiteral("double-click a row to restore it; Ctrl+E exports"),
    }
        .join(SEP);
}

// The suffix is empty for exactly one: 1 gives "1 panel", while 0 gives "0 panels" and 3 gives "3
// panels".
QString counted(int count, const QString& noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

// The keys must match the fields board_rows() writes. functions_tip and status_tip are fields of
// the row with no column of their own; they are named here as tooltips of the columns beside them.
ColumnSpecs board_columns()
{
    return {
        ColumnSpec{.key = QStringLiteral("name"),
                   .title = QStringLiteral("Workspace"),
                   .foreground = [](const QVariant& raw) -> QVariant {
                       // The stashed desktop is muted so that it stands apart from the names a
                       // user chose.
                       return raw.toString() == PREVIOUS ? MUTED : WHITE;
                   }},
        ColumnSpec{.key = QStringLiteral("panels"), .title = QStringLiteral("Panels"), .align = QStringLiteral("right")},
        ColumnSpec{.key = QStringLiteral("functions"),
                   .title = QStringLiteral("Functions"),
                   .tooltip_key = QStringLiteral("functions_tip"),
                   .min_width = 320},
        ColumnSpec{.key = QStringLiteral("saved_at"), .title = QStringLiteral("Saved")},
        ColumnSpec{.key = QStringLiteral("client"),
                   .title = QStringLiteral("Client"),
                   .foreground = [](const QVariant&) -> QVariant { return MUTED; }},
        ColumnSpec{.key = QStringLiteral("status"),
                   .title = QStringLiteral("Reads"),
                   .foreground = [](const QVariant& raw) -> QVariant {
                       // board_rows() writes either "ok" or "newer" here, so amber marks a
                       // workspace this client cannot read.
                       return raw.toString() == QLatin1String("ok") ? WHITE : AMBER;
                   },
                   .tooltip_key = QStringLiteral("status_tip")},
    };
}

// These keys must match the two fields _show_contents() puts in its rows.
ColumnSpecs contents_columns()
{
    return {
        ColumnSpec{QStringLiteral("mnemonic"), QStringLiteral("Function")},
        ColumnSpec{.key = QStringLiteral("context"),
                   .title = QStringLiteral("On"),
                   .foreground = [](const QVariant&) -> QVariant { return MUTED; }},
    };
}

}  // namespace

QString functions_tip(const Workspace& workspace)
{
    // The list is not cut here, so the tooltip carries the names that functions_text() folds into
    // its count.
    const QStringList functions = workspace.functions();
    return functions.isEmpty() ? QStringLiteral("no panels stored") : functions.join(QLatin1Char(' '));
}

QString status_tip(const Workspace& workspace)
{
    if (workspace.readable()) return QStringLiteral("saved by this client's format");
    return QStringLiteral("format %1; this client reads %2 — update the terminal")
        .arg(workspace.format)
        .arg(WorkspaceStore::FORMAT);
}

QString functions_text(const Workspace& workspace)
{
    const QStringList functions = workspace.functions();
    // mid() copes with a shorter list. Eight functions give six names and " +2"; exactly six give
    // no suffix, and none gives an empty text, where functions_tip() has a sentence instead.
    QString text = functions.mid(0, WkspPanel::FUNCTIONS_SHOWN).join(QLatin1Char(' '));
    if (functions.size() > WkspPanel::FUNCTIONS_SHOWN)
        text += QStringLiteral(" +%1").arg(functions.size() - WkspPanel::FUNCTIONS_SHOWN);
    return text;
}

// Builds widgets and connections only. Nothing is read from the store here, so the board has no
// rows until refresh() runs.
WkspPanel::WkspPanel(ApiClient& api, AccountSettings* store, QWidget* parent)
    : Panel(this, api, parent), store_(std::make_unique<WorkspaceStore>(store))
{

    PanelFrame frame = begin_panel(this, QStringLiteral("WKSP — Workspaces"));
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("name_field"));
    name_->setPlaceholderText(QStringLiteral("name"));
    name_->setMaximumWidth(NAME_FIELD_WIDTH);
    frame.toolbar->addWidget(name_);
    const auto button = [&frame](const QString& text) {
        auto* b = new QPushButton(text);
        set_look(b, LOOK_TOOL);
        frame.toolbar->addWidget(b);
        return b;
    };
    save_ = button(QStringLiteral("save"));
    save_->setObjectName(QStringLiteral("save_button"));
    restore_ = button(QStringLiteral("restore"));
    restore_->setObjectName(QStringLiteral("restore_button"));
    delete_ = button(QStringLiteral("delete"));
    delete_->setObjectName(QStringLiteral("delete_button"));

    board_model_ = new BoardModel(board_columns(), this);
    board_view_ = make_table_view(board_model_, {.export_panel = this});
    board_view_->setObjectName(QStringLiteral("board_view"));
    frame.add_board(board_view_);

    auto* rail = new QWidget;
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    // The 4 equals the number of entries refresh() passes to fill_kv, so change the two together.
    auto [store_box, pairs] = kv_box(QStringLiteral("Store"), 4);
    store_box->setObjectName(QStringLiteral("store_box"));
    store_pairs_ = pairs;
    rail_layout->addWidget(store_box);
    contents_model_ = new BoardModel(contents_columns(), this);
    contents_view_ = make_table_view(contents_model_, {.export_panel = this, .fit_height = true});
    contents_view_->setObjectName(QStringLiteral("contents_view"));
    contents_box_ = new SectionBox(QStringLiteral("Contents"), contents_view_, nullptr, {.align_left = true});
    contents_box_->setObjectName(QStringLiteral("contents_box"));
    rail_layout->addWidget(contents_box_);
    auto* hint = new ElidedLabel(QStringLiteral("select a row or type a name, then save / restore / delete"));
    set_tone(hint, TONE_MUTED);
    QFont small = hint->font();
    small.setPixelSize(11);
    hint->setFont(small);
    rail_layout->addWidget(hint);
    rail_layout->addStretch(1);
    frame.add_side(rail, 1);

    status_ = end_panel(frame, footnote());

    connect(save_, &QPushButton::clicked, this, [this] { _act(QStringLiteral("SAVE")); });
    // Enter in the name field saves, exactly as the save button does; it does not restore.
    connect(name_, &QLineEdit::returnPressed, this, [this] { _act(QStringLiteral("SAVE")); });
    // An empty verb stands for restore, because that command is the name alone with no verb word.
    connect(restore_, &QPushButton::clicked, this, [this] { _act(QString()); });
    connect(delete_, &QPushButton::clicked, this, [this] { _act(QStringLiteral("DEL")); });
    // Qt emits clicked before doubleClicked, so on a double-click _pick_row() has already filled
    // the name field when _restore_row() runs.
    connect(board_view_, &QTableView::clicked, this, [this](const QModelIndex& index) { _pick_row(index.row()); });
    connect(board_view_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { _restore_row(index.row()); });
}

// Defined here because the header only forward-declares WorkspaceStore, and unique_ptr needs the
// complete type to delete it.
WkspPanel::~WkspPanel() = default;

QLabel* WkspPanel::status_label() const { return status_; }

QAbstractItemModel* WkspPanel::main_model() const { return board_model_; }

void WkspPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    // Without arguments the field keeps what it already holds. Only the first argument is used
    // here; the whole list still goes to the base class.
    if (!args.isEmpty()) name_->setText(args.front());
    Panel::set_context(security, args);
}

BoardEntries WkspPanel::board_rows() const
{
    BoardEntries rows;
    // A workspace whose readable() is false still gets a row, marked "newer". Texts and tooltips
    // are worked out now, so the model needs no access to the workspace later.
    for (const Workspace& w : store_->list()) {
        rows.append(BoardRow{
            {QStringLiteral("name"), w.name},
            {QStringLiteral("panels"), w.panels},
            {QStringLiteral("functions"), functions_text(w)},
            {QStringLiteral("functions_tip"), functions_tip(w)},
            {QStringLiteral("saved_at"), w.saved_at},
            {QStringLiteral("client"), w.client_version},
            {QStringLiteral("status"), w.readable() ? QStringLiteral("ok") : QStringLiteral("newer")},
            {QStringLiteral("status_tip"), status_tip(w)},
        });
    }
    return rows;
}

void WkspPanel::refresh()
{
    const BoardEntries rows = board_rows();
    // The model must hold the new rows before _row_name(0) is asked below, since that reads the
    // model and not the local list.
    board_model_->set_rows(rows);

    int panels = 0;
    int unreadable = 0;
    bool undo = false;
    for (const BoardEntry& entry : rows) {
        // std::get throws when the entry holds another alternative. That cannot happen here
        // because board_rows() appends nothing but BoardRow values.
        const BoardRow& row = std::get<BoardRow>(entry);
        panels += row.value(QStringLiteral("panels")).toInt();
        if (row.value(QStringLiteral("status")).toString() != QLatin1String("ok")) ++unreadable;
        // Undo reads "yes" when the stashed desktop is among the stored rows.
        if (row.value(QStringLiteral("name")).toString() == PREVIOUS) undo = true;
    }
    fill_kv(store_pairs_, {
                              KvEntry{QStringLiteral("Workspaces"), static_cast<int>(rows.size()), WHITE},
                              KvEntry{QStringLiteral("Panels stored"), panels, MUTED},
                              KvEntry{QStringLiteral("Undo"), undo ? QStringLiteral("yes") : QStringLiteral("no"), MUTED},
                              KvEntry{QStringLiteral("Unreadable"), unreadable, unreadable > 0 ? AMBER : MUTED},
                          });

    // Picks whose contents to show: the typed name if the store has it, else the first row, else
    // nothing. After the named workspace is deleted the contents therefore move to the first row,
    // while the field keeps its text.
    const QString typed = name_->text().trimmed().toUpper();
    std::optional<QString> shown;
    if (!typed.isEmpty() && store_->get(typed)) shown = typed;
    else if (!rows.isEmpty()) shown = _row_name(0);
    _show_contents(shown);

    if (rows.isEmpty()) {
        show_status(QStringLiteral("no workspaces — arrange some panels, then WKSP SAVE <NAME>"));
    } else {
        // One workspace holding three panels reads "1 workspace · 3 panels stored".
        show_status(counted(static_cast<int>(rows.size()), QStringLiteral("workspace")) + SEP +
                    counted(panels, QStringLiteral("panel")) + QStringLiteral(" stored"));
    }
}

// Gives no name for a row the model has no entry for, so callers can pass a row number without
// checking its range first.
std::optional<QString> WkspPanel::_row_name(int row) const
{
    const std::optional<BoardRow> entry = board_model_->entry_at(row);
    if (!entry) return std::nullopt;
    return entry->value(QStringLiteral("name")).toString();
}

// No name, or a name the store does not have, empties the table. The title follows the name as
// given, found or not.
void WkspPanel::_show_contents(const std::optional<QString>& name)
{
    BoardEntries rows;
    if (name) {
        if (const std::optional<Workspace> workspace = store_->get(*name)) {
            for (const auto& [mnemonic, context] : workspace->entries())
                rows.append(BoardRow{{QStringLiteral("mnemonic"), mnemonic}, {QStringLiteral("context"), context}});
        }
    }
    contents_model_->set_rows(rows);
    contents_box_->set_title(name ? QStringLiteral("Contents · %1").arg(*name) : QStringLiteral("Contents"));
}

// Copies the row's name into the field, so the next button press acts on this row. No command is
// emitted.
void WkspPanel::_pick_row(int row)
{
    const std::optional<QString> name = _row_name(row);
    if (!name) return;
    name_->setText(*name);
    _show_contents(name);
}

// Typed text takes precedence over the board's current row, which is consulted only when the field
// is blank.
std::optional<QString> WkspPanel::command_for(const QString& verb)
{
    QString name = name_->text().trimmed().toUpper();
    if (name.isEmpty()) {
        const QModelIndex current = board_view_->selectionModel() ? board_view_->selectionModel()->currentIndex()
                                                                   : QModelIndex();
        // A row without a name yields an empty text, which falls into the refusal just below.
        if (current.isValid()) name = _row_name(current.row()).value_or(QString());
    }
    if (name.isEmpty()) {
        show_status(QStringLiteral("name a workspace first"), true);
        return std::nullopt;
    }
    // The shell reads the text word by word: a name that is not one valid workspace name
    // ("DEL X", "SAVE", "MY DESK") would become another verb or another name.
    QString clean;
    try {
        // normalize() throws for a name it refuses. The command is built from its return value and
        // not from the typed text.
        clean = WorkspaceStore::normalize(name);
    } catch (const WorkspaceError& error) {
        show_status(error.message(), true);
        return std::nullopt;
    }
    // With DESK as the checked name, SAVE gives "WKSP SAVE DESK" and the empty verb gives "WKSP
    // DESK".
    return verb.isEmpty() ? QStringLiteral("WKSP %1").arg(clean) : QStringLiteral("WKSP %1 %2").arg(verb, clean);
}

void WkspPanel::_act(const QString& verb)
{
    // On refusal nothing is emitted, and command_for() has already put the message on the status
    // line.
    if (const std::optional<QString> command = command_for(verb)) emit command_requested(*command);
}

// Takes the name from the row itself and ignores the field. The stored name is checked as well,
// because the shell reads this text word by word just like a typed command.
void WkspPanel::_restore_row(int row)
{
    const std::optional<QString> name = _row_name(row);
    if (!name) return;
    try {
        emit command_requested(QStringLiteral("WKSP %1").arg(WorkspaceStore::normalize(*name)));
    } catch (const WorkspaceError& error) {
        show_status(error.message(), true);
    }
}

}  // namespace functions::shell
