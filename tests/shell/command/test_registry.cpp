/*
 * Checks the gate that decides whether a function applies to a security, and the registry that
 * stores function rows by upper-cased mnemonic. The small helpers build a row and a typed
 * security, and the data slots feed them to the test slot of the matching name. Registry tests
 * each create their own registry, so no state passes between them and slot order doesn't matter.
 * The gate is called directly with a row and needs no registry.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include "shell/command/registry.h"
#include "shell/command/security_summary.h"

// Needed for use as test data columns. Being optional, the columns can tell an unset gate,
// security or message from an empty one.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QSet<QString>>)
Q_DECLARE_METATYPE(std::optional<SecuritySummary>)

namespace {

// The defaults make a row the registry accepts and no gate restricts, so a test states only what
// it is about.
FunctionSpec row(const QString& mnemonic, const QString& category = QStringLiteral("COMPANY"),
                 std::optional<QSet<QString>> types = std::nullopt)
{
    FunctionSpec spec;
    spec.mnemonic = mnemonic;
    spec.title = mnemonic + QStringLiteral(" title");
    spec.category = category;
    spec.supported_types = std::move(types);
    return spec;
}

// A null pointer leaves the type member out, while "" stores an empty one. The gate must treat
// both as unknown.
std::optional<SecuritySummary> typed(const char* type)
{
    // The nested braces make an object, {"ticker":"X"}, because the inner list is a pair that
    // starts with a string.
    Json j = {{"ticker", "X"}};
    if (type) j["type"] = type;
    return SecuritySummary(j);
}

}  // namespace

class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    void gate_data();
    void gate();
    void register_rejects_data();
    void register_rejects();
    void lookup_any_case_and_sorted_specs();
};

void TestRegistry::gate_data()
{
    QTest::addColumn<std::optional<QSet<QString>>>("types");
    QTest::addColumn<std::optional<SecuritySummary>>("security");
    QTest::addColumn<std::optional<QString>>("message");
    using T = std::optional<QSet<QString>>;
    using O = std::optional<QString>;
    // An empty expected message means the security is allowed. This row and the next two have no
    // usable type, and none is refused.
    QTest::newRow("no type on summary") << T{type_sets::STOCKS} << typed(nullptr) << O{};
    QTest::newRow("empty type") << T{type_sets::STOCKS} << typed("") << O{};
    QTest::newRow("no security") << T{type_sets::STOCKS} << std::optional<SecuritySummary>{}
                                 << O{};
    // Indices and stocks have their own plural in the message. Other types appear as they are, as
    // in "commodity securities" below.
    QTest::newRow("index refused") << T{type_sets::STOCKS} << typed("index")
                                   << O{"FA: not available for indices"};
    QTest::newRow("stock refused") << T{type_sets::INDICES} << typed("common_stock")
                                   << O{"FA: not available for stocks"};
    QTest::newRow("other type refused") << T{type_sets::STOCKS} << typed("commodity")
                                        << O{"FA: not available for commodity securities"};
    QTest::newRow("in set") << T{type_sets::CHARTABLE} << typed("commodity") << O{};
    QTest::newRow("no gate") << T{} << typed("fund") << O{};
}

void TestRegistry::gate()
{
    QFETCH(std::optional<QSet<QString>>, types);
    QFETCH(std::optional<SecuritySummary>, security);
    QFETCH(std::optional<QString>, message);
    QCOMPARE(unsupported_message(row("FA", "COMPANY", types), security), message);
}

void TestRegistry::register_rejects_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("message");
    QTest::newRow("duplicate in other case") << "des" << "COMPANY"
                                             << "mnemonic 'DES' already registered";
    // Categories are matched with case, so "Company" is not "COMPANY". The mnemonic is upper-cased
    // in the message, though given as "fa".
    QTest::newRow("unknown category") << "fa" << "Company"
                                      << "unknown category 'Company' for FA";
}

void TestRegistry::register_rejects()
{
    QFETCH(QString, mnemonic);
    QFETCH(QString, category);
    QFETCH(QString, message);
    MnemonicRegistry registry;
    registry.register_(row("DES"));
    try {
        registry.register_(row(mnemonic, category));
        // Reached only if nothing was thrown. QFAIL then records the failure and returns from the
        // test.
        QFAIL("register accepted the row");
    } catch (const RegistrationError& error) {
        QCOMPARE(error.message(), message);
    }
    // A rejected row must leave the registry as it was, holding just the DES row registered first.
    QCOMPARE(registry.size(), 1);
    QCOMPARE(registry.mnemonics(), QSet<QString>{"DES"});
}

void TestRegistry::lookup_any_case_and_sorted_specs()
{
    MnemonicRegistry registry;
    QVERIFY(registry.empty());
    registry.register_(row("WEI", "MARKETS & INDICES"));
    registry.register_(row("DES"));
    registry.register_(row("gp", "CHARTING"));
    registry.register_(row("BDVD"));

    // A lookup gives a pointer to the registry's own row, or null for an unknown mnemonic, so
    // callers must check before using it.
    const FunctionSpec* des = registry.get("des");
    QVERIFY(des);
    QCOMPARE(des->mnemonic, QStringLiteral("DES"));
    QVERIFY(!registry.get("XX"));
    // The row is stored unchanged; the key is upper-cased.
    QCOMPARE(registry.get("GP")->mnemonic, QStringLiteral("gp"));
    QCOMPARE(registry.mnemonics(), (QSet<QString>{"WEI", "DES", "GP", "BDVD"}));

    QStringList order;
    for (const FunctionSpec& spec : registry.specs()) order << spec.mnemonic;
    // Sorting uses the stored mnemonic, where capitals come before small letters, so "gp" is last.
    // Sorting by the upper-cased key would put it before WEI.
    QCOMPARE(order, (QStringList{"BDVD", "DES", "WEI", "gp"}));
}

QTEST_MAIN(TestRegistry)
#include "test_registry.moc"
