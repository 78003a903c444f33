/*
 * Checks the exports to CSV, JSON and PNG at three levels: the text built from values, tables and
 * series, the bytes and status of a save, and the menu entries put on a panel's views. A chooser
 * installed before each test stands in for the file dialog: it records what it was asked in asked_
 * and answers with answer_, so a test sets answer_ first, calls the save and then reads the
 * result, the file and the stored folder. That folder lives in QSettings and outlasts a single
 * save, which is why it is removed before each test.
 */
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QSettings>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "widgets/export.h"

namespace {

// A fixed grid of display values with optional header texts (none where the list runs out).
class GridModel : public QAbstractTableModel {
public:
    GridModel(QVariantList headers, QList<QVariantList> rows)
        : headers_(std::move(headers)), rows_(std::move(rows)) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    // The header list alone sets the column count. A shorter row reads as invalid variants past
    // its end, and cells beyond the header count are not reached through the model's columns.
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(headers_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        const QVariantList& row = rows_.at(index.row());
        return index.column() < row.size() ? row.at(index.column()) : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return headers_.at(section);
    }

private:
    QVariantList headers_;
    QList<QVariantList> rows_;
};

// An export host: counts calls of its export_csv slot.
class Host : public QWidget {
    Q_OBJECT
public:
    int exports = 0;
public slots:
    void export_csv() { ++exports; }
};

// Opened without QIODevice::Text, so line ends come back as stored and CR LF can be compared byte
// for byte. A file that can't be opened reads as empty, which fails a comparison with expected
// content.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A missing key reads as an empty string. The organisation and application names must match those
// used in init and the tests, or another settings store is read.
QString stored_export_dir()
{
    return QSettings(QStringLiteral("terminal"), QStringLiteral("terminal-client"))
        .value(EXPORT_DIR_KEY)
        .toString();
}

}  // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fields_data();
    void fields();
    void board_table_as_displayed();
    void series_merged_on_labels();
    void save_csv_bytes_and_folder();
    void save_cancel_changes_nothing();
    void failed_write_leaves_no_file_data();
    void failed_write_leaves_no_file();
    void save_json_bytes();
    void save_png_data();
    void save_png();
    void sweep_installs_one_entry_per_view();

private:
    // Shared by all tests of the object, so files from earlier tests stay in it. Tests that check
    // a folder's whole listing make their own QTemporaryDir.
    QTemporaryDir dir_;
    struct Asked {
        QString caption, suggested, filter;
    };
    QList<Asked> asked_;
    std::optional<QString> answer_;
};

// Runs before each test and each data row, so no recorded question, answer or folder carries over.
// With the folder key gone, the first suggestion falls back to the home folder, as
// save_csv_bytes_and_folder expects.
void TestExport::init()
{
    asked_.clear();
    answer_.reset();
    QSettings(QStringLiteral("terminal"), QStringLiteral("terminal-client")).remove(EXPORT_DIR_KEY);
    set_save_path_chooser([this](QWidget*, const QString& caption, const QString& suggested,
                                 const QString& filter) {
        asked_.append({caption, suggested, filter});
        return answer_;
    });
}

void TestExport::cleanup()
{
    // The installed lambda holds this, so it is taken out before the test object can go away.
    set_save_path_chooser({});
}

void TestExport::fields_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("text unchanged") << QVariant("abc") << "abc";
    QTest::newRow("blanks kept, no quotes") << QVariant("  a b ") << "  a b ";
    QTest::newRow("comma") << QVariant("1,234") << "\"1,234\"";
    QTest::newRow("double quote") << QVariant("say \"hi\"") << "\"say \"\"hi\"\"\"";
    QTest::newRow("line feed") << QVariant("a\nb") << "\"a\nb\"";
    QTest::newRow("carriage return") << QVariant("a\rb") << "\"a\rb\"";
    QTest::newRow("none") << QVariant() << "";
    QTest::newRow("int zero") << QVariant(0) << "0";
    QTest::newRow("long long") << QVariant(qlonglong(12345678901234)) << "12345678901234";
    // A double keeps a decimal part even when whole, which tells 100.0 from the integer 100.
    QTest::newRow("whole float") << QVariant(100.0) << "100.0";
    QTest::newRow("fraction") << QVariant(12.5) << "12.5";
    QTest::newRow("negative") << QVariant(-0.25) << "-0.25";
    // The sum isn't the double nearest 0.3, so shorter digits would read back as another value.
    QTest::newRow("shortest") << QVariant(0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("small fixed") << QVariant(0.0001) << "0.0001";
    // Fixed notation ends between 0.0001 and 0.00001; the exponent is padded to two digits.
    QTest::newRow("small exponent") << QVariant(0.00001) << "1e-05";
    QTest::newRow("small mantissa") << QVariant(1.5e-7) << "1.5e-07";
    QTest::newRow("large fixed") << QVariant(1234567890123456.0) << "1234567890123456.0";
    // At the upper end 16 digits are still written out, while 1e16 turns to exponent form.
    QTest::newRow("large exponent") << QVariant(1e16) << "1e+16";
    QTest::newRow("negative zero") << QVariant(-0.0) << "-0.0";
    // Text a spreadsheet would run as a formula opens as text; signed numbers stay numbers.
    QTest::newRow("formula =") << QVariant("=HYPERLINK(\"http://x\",\"y\")") << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
    // A leading apostrophe marks the field as text. It is added before quoting, so in the row
    // above it stands inside the quotes.
    QTest::newRow("formula @") << QVariant("@SUM(A1)") << "'@SUM(A1)";
    QTest::newRow("formula +") << QVariant("+A1*2") << "'+A1*2";
    QTest::newRow("formula -") << QVariant("-1+A1") << "'-1+A1";
    QTest::newRow("lone minus") << QVariant("-") << "'-";
    QTest::newRow("dash in text kept") << QVariant("a-b=c") << "a-b=c";
    QTest::newRow("signed text number") << QVariant("-3.67") << "-3.67";
    QTest::newRow("plus percent") << QVariant("+2.10%") << "+2.10%";
    // A sign followed by a grouped number is still a number, so there's no apostrophe; the quotes
    // come from the comma alone.
    QTest::newRow("signed grouped") << QVariant("-1,234.50") << "\"-1,234.50\"";
    QTest::newRow("signed exponent") << QVariant("-1e-05") << "-1e-05";
    QTest::newRow("signed fraction") << QVariant("-.5") << "-.5";
    QTest::newRow("cell reference") << QVariant("-e5") << "'-e5";
}

// Each value written as the one field of a record under one header.
void TestExport::fields()
{
    QFETCH(QVariant, value);
    QFETCH(QString, field);
    // A record whose single field is empty would be a blank line, so it is written as a pair of
    // quotes. For the comma row the whole text is h, CR LF, "1,234", CR LF.
    const QString expected = QStringLiteral("h\r\n") +
                             (field.isEmpty() ? QStringLiteral("\"\"") : field) +
                             QStringLiteral("\r\n");
    QCOMPARE(rows_to_csv({"h"}, {{value}}), expected);
}

void TestExport::board_table_as_displayed()
{
    // A band with a title and no stat, a data row with a missing change, a "—%" cell kept,
    // a column without header text.
    GridModel model({"Name", "Chg", QVariant()},
                    {{"ENERGY", QVariant(), QVariant()},
                     {"EQNR", EM_DASH, QStringLiteral("\u2014%")},
                     {"A,B", 1.5, 2}});
    // A cell that is just the em dash comes out empty, while a dash with a percent sign stays as
    // it is. The third header is an invalid variant and leaves the trailing comma of the first
    // line.
    QCOMPARE(table_to_csv(model), QStringLiteral("Name,Chg,\r\n"
                                                 "ENERGY,,\r\n"
                                                 "EQNR,,\u2014%\r\n"
                                                 "\"A,B\",1.5,2\r\n"));

    // A displayed name that reads as a formula, in a header and a cell, opens as text.
    GridModel formulas({"=cmd|' /C calc'!A0"}, {{"@SUM(A1)"}, {"-0.25"}});
    QCOMPARE(table_to_csv(formulas), QStringLiteral("'=cmd|' /C calc'!A0\r\n'@SUM(A1)\r\n-0.25\r\n"));

    // One column whose only cell is empty: the record is "" rather than an empty line.
    GridModel single({"Only"}, {{QString()}});
    QCOMPARE(table_to_csv(single), QStringLiteral("Only\r\n\"\"\r\n"));
}

void TestExport::series_merged_on_labels()
{
    SeriesMap series{
        {"EQNR", {{"2024-01-02", 10.0}, {"2024-01-03", 11.5}}},
        {"OSEBX, TR", {{"2024-01-03", 1e-05}, {"2024-01-01", 1000.0}, {"2024-01-01", 1001.0}}},
        {"Gap", {{"2024-01-02", std::nullopt}}},
    };
    // Labels from all series are merged and sorted. "OSEBX, TR" has 2024-01-01 twice and the later
    // 1001.0 wins; the nullopt in Gap leaves an empty cell. Columns keep the order given, since
    // sorted names would put Gap before OSEBX.
    QCOMPARE(series_to_csv(series), QStringLiteral("date,EQNR,\"OSEBX, TR\",Gap\r\n"
                                                   "2024-01-01,,1001.0,\r\n"
                                                   "2024-01-02,10.0,,\r\n"
                                                   "2024-01-03,11.5,1e-05,\r\n"));
    QCOMPARE(series_to_csv({}, "x"), QStringLiteral("x\r\n"));
}

void TestExport::save_csv_bytes_and_folder()
{
    QVERIFY(dir_.isValid());
    answer_ = dir_.filePath("sub_out.csv");
    const SaveResult first = save_csv(nullptr, "DES_EQNR_20250301_142501", "a,b\r\n\u00e6,\r\n");
    QCOMPARE(first.status, SaveResult::Status::Saved);
    QCOMPARE(first.path, *answer_);
    QCOMPARE(asked_.size(), 1);
    QCOMPARE(asked_[0].caption, QStringLiteral("Export CSV"));
    QCOMPARE(asked_[0].filter, QStringLiteral("CSV files (*.csv)"));
    QCOMPARE(asked_[0].suggested, QDir::home().filePath("DES_EQNR_20250301_142501.csv"));
    QCOMPARE(read_all(*answer_), QByteArray("\xEF\xBB\xBF" "a,b\r\n\xC3\xA6,\r\n"));

    // The folder is remembered for the next save of any panel, also in a later run.
    QCOMPARE(stored_export_dir(), QFileInfo(dir_.path()).absoluteFilePath());
    answer_ = dir_.filePath("again.csv");
    QCOMPARE(save_csv(nullptr, "WEI_1", "x\r\n").status, SaveResult::Status::Saved);
    QCOMPARE(asked_[1].suggested, QDir(dir_.path()).filePath("WEI_1.csv"));
}

void TestExport::save_cancel_changes_nothing()
{
    QSettings(QStringLiteral("terminal"), QStringLiteral("terminal-client"))
        .setValue(EXPORT_DIR_KEY, dir_.path());
    answer_.reset();
    const SaveResult result = save_csv(nullptr, "WEI_1", "x\r\n");
    QCOMPARE(result.status, SaveResult::Status::Cancelled);
    QVERIFY(!QFile::exists(dir_.filePath("WEI_1.csv")));
    QCOMPARE(stored_export_dir(), dir_.path());
}

void TestExport::failed_write_leaves_no_file_data()
{
    QTest::addColumn<QString>("target");
    // The two targets fail for different reasons: the first has no parent folder to create the
    // file in, the second names an existing folder.
    QTest::newRow("missing folder") << "missing/out.csv";
    QTest::newRow("target is a folder") << "folder";
}

void TestExport::failed_write_leaves_no_file()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString before = dir_.path();
    QSettings(QStringLiteral("terminal"), QStringLiteral("terminal-client"))
        .setValue(EXPORT_DIR_KEY, before);
    answer_ = dir.filePath(target);

    const SaveResult result = save_csv(nullptr, "WEI_1", "x\r\n");
    QCOMPARE(result.status, SaveResult::Status::Failed);
    QCOMPARE(result.path, *answer_);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(stored_export_dir(), before);
    // Nothing left behind: the folder holds only what was there before.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"folder"});
    // Hidden entries are listed too, so a leftover temporary file with a dot name would be found.
    QVERIFY(QDir(dir.filePath("folder")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void TestExport::save_json_bytes()
{
    answer_ = dir_.filePath("copy.json");
    const QString doc = QStringLiteral("{\n  \"name\": \"\u00d8ystein\"\n}");
    const SaveResult result = save_json(nullptr, "account", doc);
    QCOMPARE(result.status, SaveResult::Status::Saved);
    QCOMPARE(asked_[0].caption, QStringLiteral("Save copy"));
    QCOMPARE(asked_[0].filter, QStringLiteral("JSON files (*.json)"));
    QVERIFY(asked_[0].suggested.endsWith("/account.json"));
    QCOMPARE(read_all(*answer_), doc.toUtf8());  // no byte-order mark; LF is this platform's end
    QCOMPARE(stored_export_dir(), QFileInfo(dir_.path()).absoluteFilePath());
}

void TestExport::save_png_data()
{
    QTest::addColumn<bool>("null_image");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("dialogs");
    QTest::newRow("saved") << false << "board.png" << true << 1;
    // A null image fails before a path is asked for, so asked_ stays empty and the test must not
    // read asked_[0].
    QTest::newRow("null image: no dialog") << true << "board.png" << false << 0;
    QTest::newRow("write fails") << false << "missing/board.png" << false << 1;
}

void TestExport::save_png()
{
    QFETCH(bool, null_image);
    QFETCH(QString, target);
    QFETCH(bool, saved);
    QFETCH(int, dialogs);
    QTemporaryDir dir;
    const QString before = dir_.path();
    QSettings(QStringLiteral("terminal"), QStringLiteral("terminal-client")).setValue(EXPORT_DIR_KEY, before);
    answer_ = dir.filePath(target);
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor("#336699"));

    // The :: is needed: inside this member the plain name would find TestExport::save_png, not the
    // export function.
    const SaveResult result = ::save_png(nullptr, "NOWN_20250301_142501", null_image ? QImage() : image);
    QCOMPARE(result.saved(), saved);
    // A null image counts as failed rather than cancelled, so the two flags are opposites in each
    // row.
    QCOMPARE(result.failed(), !saved);
    QCOMPARE(asked_.size(), dialogs);
    if (dialogs) {
        QCOMPARE(asked_[0].caption, QStringLiteral("Export board"));
        QCOMPARE(asked_[0].filter, QStringLiteral("PNG images (*.png)"));
        QCOMPARE(asked_[0].suggested, QDir(before).filePath("NOWN_20250301_142501.png"));
    }
    if (saved) {
        const QImage back = QImageReader(*answer_).read();
        QCOMPARE(back.size(), image.size());
        QCOMPARE(back.pixelColor(5, 5), QColor("#336699"));
        QCOMPARE(stored_export_dir(), QFileInfo(dir.path()).absoluteFilePath());
    } else {
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(stored_export_dir(), before);  // a failed export keeps the folder
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}

void TestExport::sweep_installs_one_entry_per_view()
{
    Host host;
    auto* layout = new QVBoxLayout(&host);
    auto* table = new QTableWidget(2, 2, &host);
    auto* combo = new QComboBox(&host);
    combo->addItems({"1Y", "5Y"});
    layout->addWidget(table);
    layout->addWidget(combo);

    install_panel_exports(&host);
    install_panel_exports(&host);  // docked twice

    const auto entries = [](QWidget* w) {
        int n = 0;
        for (QAction* a : w->actions()) n += a->text() == QStringLiteral("Export CSV\u2026");
        return n;
    };
    QCOMPARE(entries(table), 1);
    QCOMPARE(entries(table->horizontalHeader()), 1);
    // With this policy Qt builds the context menu from the widget's own actions, so adding the
    // action is enough to show the entry.
    QCOMPARE(table->contextMenuPolicy(), Qt::ActionsContextMenu);
    // The combo's popup list is an item view as well, but it must not get an entry.
    QCOMPARE(entries(combo->view()), 0);

    table->actions().front()->trigger();
    // One trigger gives one export even though the install ran twice.
    QCOMPARE(host.exports, 1);
}

QTEST_MAIN(TestExport)
#include "test_export.moc"
