/*
 * Turns tables, series and images into files the user picks. Tables and series both become rows
 * for rows_to_csv, whose text a caller hands to save_csv. The save functions differ in the content
 * writer they pass to save_with_dialog, which asks for the path, writes, commits and then stores
 * the folder. The menu entries installed on views reach their host by slot name.
 */
#include "widgets/export.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QMetaType>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

#include "core/settings.h"
#include "widgets/column_spec.h"

namespace {

// Built on first use and shared by the whole process. An empty function means the real dialog is
// used.
SavePathChooser& path_chooser()
{
    static SavePathChooser chooser;
    return chooser;
}

QString csv_field(const QString& text)
{
    static const QString specials = QStringLiteral(",\"\r\n");
    bool needs_quotes = false;
    for (QChar c : text) {
        if (specials.contains(c)) {
            needs_quotes = true;
            break;
        }
    }
    if (!needs_quotes) return text;
    QString inner = text;
    // Inner quotes are doubled before the outer pair is added, which must itself stay single: a
    // "b", c becomes "a ""b"", c".
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// A text cell a spreadsheet would run as a formula (it begins with "=", "+", "-" or "@") gets a
// leading "'", so that server text (a name, a headline) opens as text. A signed number as
// displayed ("-3.5", "+1,234.50", "-2.1%", "-1e-05") is no formula and stays as it is.
QString inert_text(const QString& text)
{
    static const QString triggers = QStringLiteral("=+-@");
    if (text.isEmpty() || !triggers.contains(text.front())) return text;
    // Digits are either plain or grouped in threes, so "+1,234.50" matches while "-1+2" and
    // "+1,23" do not and get the apostrophe. A sign is required, so text starting with "=" or "@"
    // cannot match.
    static const QRegularExpression signed_number(
        QStringLiteral(R"(^[+-](?:(?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?%?$)"));
    if (signed_number.match(text).hasMatch()) return text;
    return QLatin1Char('\'') + text;
}

QString cell_text(const QVariant& value)
{
    const QString text = plain_text(value);
    // The guard goes by the variant's type: a double of -3.5 also yields text starting with "-",
    // but it is a number and needs no check.
    const int type = value.typeId();
    return type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QChar
               ? inert_text(text)
               : text;
}

void append_record(QString& out, const QStringList& fields)
{
    if (fields.size() == 1 && fields.front().isEmpty()) {
        out += QStringLiteral("\"\"\r\n");
        return;
    }
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // The comma goes before every field but the first, so empty fields keep their place: a,
        // nothing, b gives "a,,b".
        if (i) out += QLatin1Char(',');
        out += csv_field(fields.at(i));
    }
    out += QStringLiteral("\r\n");
}

std::optional<QString> choose_path(QWidget* parent, const QString& caption,
                                   const QString& suggested, const QString& filter)
{
    // The replacement's answer is passed on unchecked; save_with_dialog treats an empty path as a
    // cancel.
    if (const SavePathChooser& chooser = path_chooser()) return chooser(parent, caption, suggested, filter);
    const QString path = QFileDialog::getSaveFileName(parent, caption, suggested, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

// Writes the content into an open device; false (with the reason) when it could not.
using ContentWriter = std::function<bool(QIODevice& device, QString& error)>;

// Runs the steps the save functions share. `suffix` is the whole suggested file name, such as
// "board.csv", not just its ending.
SaveResult save_with_dialog(QWidget* parent, const QString& caption, const QString& suffix,
                            const QString& filter, const ContentWriter& write, bool text_mode)
{
    const std::unique_ptr<AccountSettings> settings = open_qsettings();
    QString folder = settings->value(EXPORT_DIR_KEY).toString();
    if (folder.isEmpty()) folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(suffix);

    SaveResult result;
    const std::optional<QString> chosen = choose_path(parent, caption, suggested, filter);
    if (!chosen || chosen->isEmpty()) return result;  // cancelled: nothing written or stored
    result.path = *chosen;

    // QSaveFile writes beside the target and renames on commit, so a failed write leaves
    // neither a half file nor a damaged earlier copy.
    QSaveFile file(result.path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    // Text mode turns each line feed into the platform's line end. CSV must not use it, because
    // its records already end in CR LF and would gain a second CR on Windows; PNG bytes would be
    // damaged.
    if (text_mode) mode |= QIODevice::Text;
    QString error;
    bool ok = file.open(mode);
    if (ok) ok = write(file, error);
    // The target is replaced only here, so a failed commit counts as a failed save.
    if (ok) ok = file.commit();
    if (!ok) {
        result.status = SaveResult::Status::Failed;
        // A reason given by the writer comes first; a writer that leaves it empty, as bytes_writer
        // does, gets the device's own message. It is read before the write is cancelled.
        result.error = error.isEmpty() ? file.errorString() : error;
        file.cancelWriting();
        return result;
    }

    settings->setValue(EXPORT_DIR_KEY, QFileInfo(result.path).absolutePath());
    settings->sync();
    result.status = SaveResult::Status::Saved;
    return result;
}

ContentWriter bytes_writer(QByteArray bytes)
{
    // The bytes are moved into the function, so it does not depend on the caller's variable. A
    // short write counts as a failure.
    return [bytes = std::move(bytes)](QIODevice& device, QString&) { return device.write(bytes) == bytes.size(); };
}

}  // namespace

QString rows_to_csv(const QStringList& headers, const QList<QVariantList>& rows)
{
    QString out;
    QStringList fields;
    fields.reserve(headers.size());
    // Headers are always text, so they go straight to the formula guard, while cells are first
    // checked for their type.
    for (const QString& header : headers) fields.append(inert_text(header));
    append_record(out, fields);
    // Rows are not padded to the header: a shorter row gives a record with fewer fields.
    for (const QVariantList& row : rows) {
        fields.clear();
        fields.reserve(row.size());
        for (const QVariant& value : row) fields.append(cell_text(value));
        append_record(out, fields);
    }
    return out;
}

QString table_to_csv(const QAbstractItemModel& model)
{
    return table_to_csv(model, [](int) { return true; });
}

QString table_to_csv(const QAbstractItemModel& model, const std::function<bool(int row)>& keep)
{
    const int columns = model.columnCount();
    const int row_count = model.rowCount();
    QStringList headers;
    headers.reserve(columns);
    for (int c = 0; c < columns; ++c)
        headers.append(plain_text(model.headerData(c, Qt::Horizontal, Qt::DisplayRole)));

    QList<QVariantList> rows;
    rows.reserve(row_count);
    for (int r = 0; r < row_count; ++r) {
        // The filter gets the model's own row number, not the position in the output.
        if (!keep(r)) continue;
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            QVariant cell = model.data(model.index(r, c), Qt::DisplayRole);
            // Only a cell that is exactly the dash becomes empty; a dash inside longer text stays.
            // Other cells remain variants, so cell_text can still tell numbers from text.
            if (cell.typeId() == QMetaType::QString && cell.toString() == EM_DASH) cell = QVariant();
            row.append(cell);
        }
        rows.append(row);
    }
    return rows_to_csv(headers, rows);
}

// Joins the series on their labels. With A holding d1=1 and d2 as a gap, and B holding d2=5, the
// records are "d1,1.0," and "d2,,5.0".
QString series_to_csv(const SeriesMap& series, const QString& x_header)
{
    QStringList headers{x_header};
    std::vector<QHash<QString, std::optional<double>>> values;
    values.reserve(series.size());
    QSet<QString> label_set;
    for (const auto& [name, points] : series) {
        headers.append(name);
        QHash<QString, std::optional<double>> by_label;
        for (const auto& [label, value] : points) {
            by_label.insert(label, value);  // a repeated label keeps its later value
            label_set.insert(label);
        }
        values.push_back(std::move(by_label));
    }
    QStringList labels(label_set.begin(), label_set.end());
    // The set has no fixed order, so sorting makes the output repeatable. The order is that of
    // text: "10" comes before "9".
    std::sort(labels.begin(), labels.end());

    QList<QVariantList> rows;
    rows.reserve(labels.size());
    for (const QString& label : labels) {
        QVariantList row{label};
        for (const auto& by_label : values) {
            const auto it = by_label.constFind(label);
            // A label the series lacks and a label with a gap both end as an empty field.
            if (it != by_label.constEnd() && it.value()) row.append(*it.value());
            else row.append(QVariant());
        }
        rows.append(row);
    }
    return rows_to_csv(headers, rows);
}

SaveResult save_csv(QWidget* parent, const QString& basename, const QString& content)
{
    // The leading bytes are the UTF-8 mark by which spreadsheet programs recognise the encoding.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + content.toUtf8();
    return save_with_dialog(parent, QStringLiteral("Export CSV"), basename + QStringLiteral(".csv"),
                            QStringLiteral("CSV files (*.csv)"), bytes_writer(bytes), false);
}

SaveResult save_json(QWidget* parent, const QString& basename, const QString& content)
{
    return save_with_dialog(parent, QStringLiteral("Save copy"), basename + QStringLiteral(".json"),
                            QStringLiteral("JSON files (*.json)"), bytes_writer(content.toUtf8()), true);
}

SaveResult save_private_json(QWidget* parent, const QString& basename, const QString& content)
{
    const ContentWriter write = [bytes = content.toUtf8()](QIODevice& device, QString& error) {
        auto* file = qobject_cast<QFileDevice*>(&device);
        // The permissions go onto the temporary file that the commit renames to the target, so the
        // content is at no time readable by others under either name. If they cannot be set, the
        // save fails before a byte is written.
        if (!file || !file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            error = QStringLiteral("cannot keep the copy to its owner");
            return false;
        }
        if (device.write(bytes) == bytes.size()) return true;
        error = device.errorString();
        return false;
    };
    return save_with_dialog(parent, QStringLiteral("Save copy"), basename + QStringLiteral(".json"),
                            QStringLiteral("JSON files (*.json)"), write, true);
}

SaveResult save_png(QWidget* parent, const QString& basename, const QImage& image, const QString& caption)
{
    if (image.isNull()) {
        SaveResult result;
        result.status = SaveResult::Status::Failed;
        result.error = QStringLiteral("the image could not be made");
        return result;
    }
    // Holding the image by reference is enough, since save_with_dialog calls the writer before it
    // returns.
    const ContentWriter write = [&image](QIODevice& device, QString& error) {
        QImageWriter writer(&device, "png");
        if (writer.write(image)) return true;
        error = writer.errorString();
        return false;
    };
    return save_with_dialog(parent, caption, basename + QStringLiteral(".png"), QStringLiteral("PNG images (*.png)"),
                            write, false);
}

void set_save_path_chooser(SavePathChooser chooser)
{
    path_chooser() = std::move(chooser);
}

void install_table_export(QAbstractItemView* view, QWidget* host)
{
    // The property makes a repeated call harmless: a second sweep over the same panel adds no
    // second entry.
    if (!view || !host || view->property(EXPORT_INSTALLED_PROPERTY).toBool()) return;
    view->setProperty(EXPORT_INSTALLED_PROPERTY, true);
    auto* action = new QAction(QStringLiteral("Export CSV\u2026"), view);
    view->addAction(action);
    // With this policy the right-click menu lists the view's own actions, so other actions added
    // to the view appear there too.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The host is the context object: a host that is gone takes the connection with it.
    QObject::connect(action, &QAction::triggered, host,
                     [host] { QMetaObject::invokeMethod(host, "export_csv"); });
}

void install_panel_exports(QWidget* host)
{
    if (!host) return;
    const auto views = host->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* view : views) {
        // The test looks at the model set on the view right now. A view without a model, or one
        // showing a sort or filter proxy, is passed over and needs its own install_table_export
        // call.
        if (qobject_cast<QAbstractTableModel*>(view->model())) install_table_export(view, host);
    }
}
