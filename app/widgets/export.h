#pragma once
// CSV, JSON and PNG export: the CSV text formats, the save dialog with the shared export folder,
// and the right-click "Export CSV…" entry of tables.
//
// CSV text: fields separated by ",", every record ended by CR LF; a field is quoted only when
// it holds a comma, a double quote, CR or LF (inner quotes doubled); a record made of a single
// empty field is written as "" so it is not an empty line; a missing value is an empty field;
// numbers are written in their plain text form (100.0, 1e-05); a text field that begins with
// "=", "+", "-" or "@" and is not a signed number gets a leading "'" (no formula runs when a
// spreadsheet opens the file).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QImage;
class QWidget;

// The display mark of a missing value; exported as an empty cell.
inline const QString EM_DASH = QStringLiteral("\u2014");
// View property set once a view has its export entry.
inline constexpr const char* EXPORT_INSTALLED_PROPERTY = "_terminal_export_installed";
// Settings key of the folder of the last saved export (device class).
inline const QString EXPORT_DIR_KEY = QStringLiteral("export/dir");

// One point of a series: the x label (ISO dates sort as text) and the value, none for a gap.
using SeriesPoint = std::pair<QString, std::optional<double>>;
// Series name (the CSV column header) -> points; the order is the column order.
using SeriesMap = std::vector<std::pair<QString, std::vector<SeriesPoint>>>;

// Header record, then one record per row; a null QVariant is an empty field. Values are
// written in their plain text form: text unchanged but for the formula guard above, integers in decimal, floating-point
// numbers as the shortest text that reads back as the same value (keeping ".0" on whole
// values, exponent form below 0.0001 and from 1e16 on).
QString rows_to_csv(const QStringList& headers, const QList<QVariantList>& rows);
// Any table model as displayed: every row and column, DisplayRole texts, "—" cells empty.
QString table_to_csv(const QAbstractItemModel& model);
// The same over the rows `keep` answers true for (a filtered board: the rows shown).
QString table_to_csv(const QAbstractItemModel& model, const std::function<bool(int row)>& keep);
// One record per distinct x label (ascending text order); a series' later value wins for a
// label it lists twice; gaps are empty fields.
QString series_to_csv(const SeriesMap& series, const QString& x_header = QStringLiteral("date"));

// Outcome of a save: Saved (path set), Cancelled (nothing written, nothing changed) or Failed
// (path and error set; no file was left behind and the export folder is unchanged).
struct SaveResult {
    enum class Status { Saved, Cancelled, Failed };
    Status status = Status::Cancelled;
    QString path;
    QString error;

    bool saved() const { return status == Status::Saved; }
    bool failed() const { return status == Status::Failed; }
};

// Asks for a path (the platform's save dialog, opening in `export/dir` or the home folder),
// writes the content as UTF-8 with a byte-order mark and its line ends unchanged, atomically,
// and remembers the chosen folder in `export/dir`.
SaveResult save_csv(QWidget* parent, const QString& basename, const QString& content);
// As save_csv with the caption "Save copy" and ".json": UTF-8 without a byte-order mark, each
// line feed written as the platform's line end.
SaveResult save_json(QWidget* parent, const QString& basename, const QString& content);
// save_json for a document only its owner may read: the file is made readable and writable by
// the user alone before anything is written into it.
SaveResult save_private_json(QWidget* parent, const QString& basename, const QString& content);

// The same for an image, written as PNG (caption "Export board" unless given). A null image
// (one that could not be made, for want of memory) fails without asking for a path; a failed
// write fails too, and neither touches `export/dir`.
SaveResult save_png(QWidget* parent, const QString& basename, const QImage& image,
                    const QString& caption = QStringLiteral("Export board"));

// Replaces the save dialog process-wide (tests and scripted runs, which must not block on a
// modal dialog). The chooser gets (parent, caption, suggested path, filter) and answers the
// chosen path, or none for a cancel. An empty function restores the dialog.
using SavePathChooser = std::function<std::optional<QString>(
    QWidget* parent, const QString& caption, const QString& suggested, const QString& filter)>;
void set_save_path_chooser(SavePathChooser chooser);

// Once per view: an "Export CSV…" action owned by the view that calls `host`'s export_csv
// slot (the panel base offers it), shown on right-click anywhere on the view.
void install_table_export(QAbstractItemView* view, QWidget* host);
// The export sweep: install_table_export for every item view among the host's descendants
// whose model is a table model (header views included; list pop-ups of pickers are not).
void install_panel_exports(QWidget* host);
