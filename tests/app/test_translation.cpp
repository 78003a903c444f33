/*
 * Checks the shared translation state and the Norwegian catalogue behind it. Most tests activate a
 * language, look texts up with t() and compare the results. The active language outlives a single
 * test, so cleanup() puts English back, and tests that need Norwegian activate it themselves.
 * Tables in the _data() functions feed the test of the same name, which Qt Test runs once for each
 * row. The last test reads the raw catalogue entries instead of going through t().
 */
#include "core/settings.h"
#include "core/catalogue_nb.h"
#include "core/translation.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Collects the fields with their braces. Being a set, it ignores order and repeats: "{url} ·
// server v{version}" gives {url} and {version}, and a translation may put them the other way
// round.
QSet<QString> placeholders(const QString& text)
{
    // Excluding braces inside the match keeps neighbouring fields apart, where a greedy ".*" would
    // join "{a} {b}" into one. An empty "{}" matches too.
    static const QRegularExpression field(QStringLiteral("\\{[^{}]*\\}"));
    QSet<QString> out;
    for (auto it = field.globalMatch(text); it.hasNext();)
        out.insert(it.next().captured(0));
    return out;
}

}  // namespace

class TranslationTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // An empty code selects English. Qt Test calls this after each data row as well, even when
        // the row failed.
        translation::activate({});
    }

    void normalize_data()
    {
        // Only the part before the first separator decides, trimmed and in lower case: "  nb-no
        // \t" becomes "nb". Whatever is not "nb" ends as "en".
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nb") << "nb" << "nb";
        QTest::newRow("nb-NO") << "nb-NO" << "nb";
        QTest::newRow("capitals") << "NB-NO" << "nb";
        QTest::newRow("underscore") << "nb_NO" << "nb";
        QTest::newRow("blanks around") << "  nb-no \t" << "nb";
        QTest::newRow("en-GB") << "en-GB" << "en";
        // The general Norwegian code and Nynorsk, below, do not select the Bokmål catalogue.
        QTest::newRow("no") << "no" << "en";
        QTest::newRow("nn") << "nn" << "en";
        QTest::newRow("sv") << "sv" << "en";
        QTest::newRow("de") << "de" << "en";
        QTest::newRow("empty") << "" << "en";
        QTest::newRow("none") << QString() << "en";
        // The part before the separator is empty here, so the "nb" after it does not count.
        QTest::newRow("only a separator") << "-nb" << "en";
        QTest::newRow("nb as a suffix") << "xx-nb" << "en";
    }
    void normalize()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(translation::normalize(code), expected);
    }

    void english_until_activated_and_for_unknown_codes()
    {
        QCOMPARE(translation::active(), QStringLiteral("en"));
        QCOMPARE(t("Cancel"), QStringLiteral("Cancel"));
        // activate() returns the language that took effect, not the code asked for, so a caller
        // can notice the fallback.
        QCOMPARE(translation::activate("no"), QStringLiteral("en"));
        QCOMPARE(translation::active(), QStringLiteral("en"));
        QCOMPARE(t("Cancel"), QStringLiteral("Cancel"));
        // "Cancel" has a Norwegian entry, but the answer depends on the active language.
        QVERIFY(!translation::is_translated("Cancel"));
        QCOMPARE(translation::activate({}), QStringLiteral("en"));
        QCOMPARE(t("Sign in"), QStringLiteral("Sign in"));
    }

    void activating_a_regional_code_speaks_norwegian()
    {
        QCOMPARE(translation::activate("nb-NO"), QStringLiteral("nb"));
        QCOMPARE(translation::active(), QStringLiteral("nb"));
        QCOMPARE(t("Cancel"), QStringLiteral("Avbryt"));
        QCOMPARE(t("VALUTA OG RÅVARER"), QStringLiteral("VALUTA OG RÅVARER"));  // no such key: unchanged
        QCOMPARE(t("FX & COMMODITIES"), QStringLiteral("VALUTA OG RÅVARER"));
        QVERIFY(translation::is_translated("Cancel"));
        // Back to English empties the catalogue.
        translation::activate("en");
        QCOMPARE(t("Cancel"), QStringLiteral("Cancel"));
    }

    // In Norwegian the lookup is exact: the key is the English text with its placeholders
    // unfilled, and anything else (a filled text, another case, other blanks) is unchanged.
    void lookup_is_exact_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("expected");
        // The placeholders belong to the key, so the lookup must come before the filling.
        QTest::newRow("placeholders kept") << "{url} · unreachable ({error})" << "{url} · ikke tilgjengelig ({error})";
        QTest::newRow("identical entry") << "{url} · server v{version}" << "{url} · server v{version}";
        QTest::newRow("filled text is not a key") << "https://x · unreachable (timeout)"
                                                  << "https://x · unreachable (timeout)";
        QTest::newRow("case matters") << "cancel" << "cancel";
        QTest::newRow("trailing blank matters") << "Cancel " << "Cancel ";
        QTest::newRow("unknown text") << "no such text anywhere" << "no such text anywhere";
        QTest::newRow("empty text") << "" << "";
        // The four blanks and the double blanks are part of the key. The next row has the same
        // sentence with single blanks and gets its English text back.
        QTest::newRow("runs of blanks kept")
            << "HOME browses these by destination — the table of contents to this index.    Functions needing a "
               "symbol are typed as  SYMBOL FUNCTION  — e.g.  EQNR:OL DES"
            << "HOME blar gjennom disse etter destinasjon — innholdsfortegnelsen til dette registeret.    "
               "Funksjoner som trenger et symbol skrives som  SYMBOL FUNKSJON  — f.eks.  EQNR:OL DES";
        QTest::newRow("runs of blanks collapsed is not a key")
            << "HOME browses these by destination — the table of contents to this index. Functions needing a "
               "symbol are typed as SYMBOL FUNCTION — e.g. EQNR:OL DES"
            << "HOME browses these by destination — the table of contents to this index. Functions needing a "
               "symbol are typed as SYMBOL FUNCTION — e.g. EQNR:OL DES";
    }
    void lookup_is_exact()
    {
        QFETCH(QString, english);
        QFETCH(QString, expected);
        // Needed in each row, since cleanup() went back to English after the one before.
        translation::activate("nb");
        QCOMPARE(t(english), expected);
    }

    // The caller fills the placeholders in the returned text.
    void caller_fills_the_returned_text()
    {
        translation::activate("nb");
        QString text = t("{url} · unreachable ({error})");
        text.replace("{url}", "https://srv").replace("{error}", "timeout");
        QCOMPARE(text, QStringLiteral("https://srv · ikke tilgjengelig (timeout)"));
        QString gate = t("{mnemonic}: not available for {kind}");
        // The inserted word is looked up on its own before it goes in: "indices" becomes
        // "indekser".
        gate.replace("{mnemonic}", "FA").replace("{kind}", t("indices"));
        QCOMPARE(gate, QStringLiteral("FA: ikke tilgjengelig for indekser"));
    }

    // Start-up activates the language last remembered for the account.
    void activates_the_stored_language_data()
    {
        QTest::addColumn<QString>("stored");  // empty: nothing stored
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("nothing stored") << "" << "en" << "Cancel";
        QTest::newRow("nb-NO") << "nb-NO" << "nb" << "Avbryt";
        QTest::newRow("nn") << "nn" << "en" << "Cancel";
        QTest::newRow("unknown") << "xx" << "en" << "Cancel";
    }
    void activates_the_stored_language()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QFETCH(QString, cancel);
        // The first row passes an empty text, which stands for no stored language.
        remember_language(stored);
        QCOMPARE(translation::activate_stored(), expected);
        QCOMPARE(translation::active(), expected);
        QCOMPARE(t("Cancel"), cancel);
        // cleanup() resets only the active language, so the stored code is cleared here.
        remember_language({});
    }

    void catalogue_for_leaves_the_active_language()
    {
        // The code is normalised here as well, so "NB_no" finds the Norwegian entries. Asking for
        // a catalogue must not switch the language, which the next checks confirm.
        const translation::Catalogue nb = translation::catalogue_for("NB_no");
        QCOMPARE(nb.value("Email"), QStringLiteral("E-post"));
        QCOMPARE(translation::active(), QStringLiteral("en"));
        QCOMPARE(t("Email"), QStringLiteral("Email"));
        // English needs no entries because the keys are the English texts. An unknown language
        // gives an empty catalogue too.
        QVERIFY(translation::catalogue_for("en").isEmpty());
        QVERIFY(translation::catalogue_for("fr").isEmpty());
        QCOMPARE(translation::available(), (QStringList{"en", "nb"}));
    }

    // Every key occurs once, and every value holds exactly its key's placeholders, so filling
    // the Norwegian text with the English arguments never fails or leaves a brace.
    void catalogue_is_well_formed()
    {
        QSet<QString> keys;
        // Walks the raw entries because a keyed catalogue holds one value per key and could not
        // show a duplicate.
        for (const CatalogueEntry& e : catalogue_nb_entries()) {
            const QString en = QString::fromUtf8(e.english);
            const QString nb = QString::fromUtf8(e.norwegian);
            QVERIFY2(!keys.contains(en), qPrintable("duplicate key: " + en));
            keys.insert(en);
            QVERIFY2(!nb.isEmpty(), qPrintable("empty value for: " + en));
            QVERIFY2(placeholders(en) == placeholders(nb), qPrintable("placeholders differ: " + en));
            // 0x2026 is the character "…". Either both texts end with it or neither does.
            QVERIFY2(en.endsWith(QChar(0x2026)) == nb.endsWith(QChar(0x2026)), qPrintable("ellipsis: " + en));
        }
        // The keys seen above are distinct, so equal sizes mean that the built catalogue has as
        // many entries as the raw list.
        QCOMPARE(catalogue_nb().size(), keys.size());
    }
};

QTEST_MAIN(TranslationTest)
#include "test_translation.moc"
