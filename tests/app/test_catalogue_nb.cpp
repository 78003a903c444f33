// The Norwegian catalogue against the texts the translated screens really pass to `t`: the
// function table, the registry's categories and shell commands, the main-menu tree and the
// account dialogs' own titles, buttons and intros. Keys are taken from the running code, so
// an English text that changes without its entry shows up here. The account screens (PRIV,
// SUB and the operator's mail-delivery view) are checked against their texts as written
// below, long paragraphs and footnotes included.
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <nlohmann/json.hpp>

#include "shell/command/menu_tree.h"
#include "shell/command/registry.h"
#include "shell/command/security_summary.h"
#include "shell/command/function_rows.h"
#include "core/catalogue_nb.h"
#include "core/translation.h"
#include "shell/account/account_dialogs.h"

namespace {

// Entries that read the same in both languages: codes, names of data sets and market terms
// that stay English.
const QSet<QString> IDENTICAL = {
    QStringLiteral("TERMINAL"),
    QStringLiteral("SYSTEM"),
    QStringLiteral("Commitments of Traders"),
    QStringLiteral("Screener"),
    QStringLiteral("Test"),
    QStringLiteral("Tracking difference"),
    QStringLiteral("Value at risk"),
    QStringLiteral("Watchlist"),
    QStringLiteral("Post"),
    QStringLiteral("{url} · server v{version}"),
};

// Returns each brace field with its braces, in reading order and with repeats kept: "{failed}
// failed of {total} attempted" gives "{failed}" and "{total}". Repeats matter, since the callers
// compare whole lists and not sets.
QStringList placeholders(const QString& text)
{
    // The class between the braces excludes both brace signs, so a match cannot run from one field
    // into the next, and a brace without its partner is not a field. Being static, the pattern is
    // built once and shared by all calls.
    static const QRegularExpression field(QStringLiteral("\\{[^{}]*\\}"));
    QStringList out;
    // Capture 0 is the whole match, braces included. The filling test relies on that, as it
    // replaces the returned text literally.
    for (auto it = field.globalMatch(text); it.hasNext();) out << it.next().captured(0);
    return out;
}

// Flattens the tree into one list for the translation check. Destinations, groups and entries are
// mixed and duplicates go, so the size says nothing about how many labels one level has.
QStringList menu_labels()
{
    // Starts from a copy of the section names, so the appends below leave the tree's own list as
    // it was.
    QStringList texts = menu_tree::SECTIONS;
    texts << menu_tree::AWAITING_DATA << menu_tree::MORE_LABEL;
    for (const menu_tree::Destination& d : menu_tree::MENU) {
        texts << d.label;
        for (const menu_tree::Group& g : d.groups) texts << g.label;
        for (const menu_tree::Entry* e : d.entries()) texts << e->label;
    }
    texts.removeDuplicates();
    return texts;
}

// Reads the constants from the dialog classes, so a reworded title or intro is looked up in its
// new form. The change-password dialog adds only a title and a button here.
QStringList account_dialog_texts()
{
    QStringList texts;
    for (const char* s : {RegisterDialog::TITLE, RegisterDialog::SUBMIT, RegisterDialog::INTRO,
                          JoinDialog::TITLE, JoinDialog::SUBMIT, JoinDialog::INTRO,
                          VerifyDialog::TITLE, VerifyDialog::SUBMIT, VerifyDialog::INTRO,
                          ResetDialog::TITLE, ResetDialog::SUBMIT, ResetDialog::INTRO,
                          ChangePasswordDialog::TITLE, ChangePasswordDialog::SUBMIT})
        texts << QString::fromUtf8(s);
    texts.removeDuplicates();
    return texts;
}

// PRIV, SUB and the mail-delivery view: every text each screen looks up, exactly as it passes
// it (placeholders unfilled, rich-text markup kept). A text two screens share is in both.
const char* const PRIV_TEXTS[] = {
    "PRIV — your data", "What", "How many", "Why it is here", "What this terminal holds about you",
    "counted from the database, not from a list", "The short version", "Your account", "Usage recording",
    "End this account", "save a copy…", "reload", "loading…", "building your copy…", "saved to {path}",
    "not saved", "nothing loaded yet — reload first", "Account", "Group", "Member since", "Rows held",
    "Signs in as", "Address confirmed", "Sessions expire after", "{days} days", "{rows} rows held",
    "you have asked not to be counted · {rows} rows held",
    "usage recording is switched off on this whole terminal", "yes", "no", "none", "on", "off", "Portfolios",
    "Trades in them", "Watchlists", "Names on them", "Alert rules", "Custom indices", "Legs in them",
    "Research notes", "Saved preferences", "Days of usage counts", "Symbols you have opened",
    "Signed-in sessions", "Unused sign-in codes", "Your own holdings and their history",
    "The individual buys and sells you entered", "Lists of names you follow", "The names on those lists",
    "Notes you wrote", "Conditions you asked to be told about", "Baskets and spreads you built",
    "The securities in them", "Your look, chart choices and weather location",
    "How often you opened each function, by day", "Which symbols you opened, as a tally with no dates",
    "Where you are signed in; expires by itself", "A password-reset code, until it is used or expires",
    "do not count what I open", "delete my usage history", "Delete usage history", "erase my account…",
    "Erase this account", "Erase", "Your password", "Type {login} to confirm",
    "account erased · {rows} rows deleted", "password",
    "This terminal stores the account you sign in with, the things you make in it, the preferences "
    "that follow you between machines, and a count of how often you open each function. It is run by "
    "whoever gave you the login, on their own hardware.",
    "What you make is yours: nobody else signed in — including whoever runs the terminal — can read "
    "your portfolios, watchlists, notes, alert rules, custom indices or preferences. Which symbols "
    "you open is on the same footing, and this screen and MY are the only places it is shown.",
    "What the operator can see is how much the terminal is used and which functions, per account and "
    "per day. That is what a seat allocation is sized against. It is kept for as long as the account "
    "is.",
    "Failed sign-in attempts are stored with the address and the IP address they came from, and "
    "deleted after {days} days. Signed-in sessions expire by themselves.",
    "The full record of processing is <b>docs/PERSONVERN_BRUKERE.md</b> in the terminal's own "
    "repository. Ask whoever runs this terminal for it.",
    "Switching this off stops new counting. What has already been counted stays until you delete it, "
    "which is the button below — they are two different asks.",
    "Delete every usage count this terminal holds for you? Your streaks and totals in MY start again "
    "from zero. Nothing else is touched.",
    "Deletes the account and everything in it, at once and for good. There is no undo and no "
    "operator copy.",
    "This deletes the account and everything in it — portfolios, watchlists, notes, alerts, custom "
    "indices, preferences and usage counts. It cannot be undone, and nobody who runs this terminal "
    "can put it back. Save a copy first if you want one.",
    "everything on this screen is your account alone · no operator and no group administrator can "
    "read your portfolios, notes, alerts, preferences or the symbols you open · what they can see is "
    "how much you use the terminal and which functions",
};

// Adjacent literals join into one key with nothing put between them, so the blank at the end of
// each piece is part of the text. Losing one makes a different key, which would be looked up in
// vain.
const char* const SUB_TEXTS[] = {
    "SUB — what gets sent to you", "Alerts", "Summary",
    "One of your alert rules breaching, sent when it fires.", "send me these", "as it happens", "daily",
    "weekly", "Last sent {when}", "Nothing sent yet.", "When nothing happens", "Where it goes", "Address",
    "Mail on this box", "Replies go to", "whoever runs this terminal", "Goes to", "Switched on", "Mail",
    "working", "not configured", "Nothing is sent to you.", "{count} of 2 switched on", "reload", "loading…",
    "A summary of your own things — the alerts that fired, what your portfolios are worth, the "
    "biggest movers on your watchlists.",
    "A quiet period sends nothing. If no alert fired and there is nothing on your watchlists or in "
    "your portfolios, no summary goes out that day rather than an empty one.",
    "This account has no email address, so nothing can be sent. Add one in PRIV first.",
    "This terminal has no mail configured, so nothing is sent however these are set. Tell whoever "
    "runs it.",
    "nothing here is sent to anyone but you · this terminal never mails your positions, notes or "
    "watchlists to whoever runs it · turning a switch off stops the sending and changes nothing else",
};

// "Alerts", "daily", "Mail", "working" and "not configured" stand in the SUB list as well. A key
// has one value for both screens, so a new wording for one of them has to suit the other.
const char* const MAIL_DELIVERY_TEXTS[] = {
    "Summaries", "Deliveries", "Day", "Kind", "Outcome", "Count", "Sent", "Failed", "Nothing to say",
    "Alert subscribers", "Summary subscribers", "last {days} days · whole box",
    "mail is not configured on this box — nothing is sent", "{failed} failed of {total} attempted",
    "nothing sent in this window", "{sent} sent, none failed", "Alerts", "daily", "Mail", "working",
    "not configured",
    "delivery only · this screen cannot show who is subscribed or what was in a message, because the "
    "table it reads has no account column · NOTHING TO SAY is a subscription that came due with "
    "nothing to report, not a failure · days are UTC",
};

// Taking the array by reference lets the compiler deduce N, so the lists need no length and no end
// marker, and adding a text is enough to have it checked.
template <std::size_t N>
QStringList texts_of(const char* const (&list)[N])
{
    QStringList texts;
    // The literals hold dashes, ellipses and middle dots beyond ASCII, so they are decoded as
    // UTF-8 to equal the keys the screens pass.
    for (const char* s : list) texts << QString::fromUtf8(s);
    texts.removeDuplicates();
    return texts;
}

// Builds the smallest security the gate test needs, a placeholder ticker and the type under test.
// The result always holds a value; it is optional because it is handed on as the gate's security
// argument.
std::optional<SecuritySummary> typed(const char* type)
{
    // A braced list made up of pairs that start with a string becomes a JSON object, here with the
    // keys "ticker" and "type", and not an array of arrays.
    Json j = {{"ticker", "X"}, {"type", type}};
    return SecuritySummary(j);
}

// The empty check comes first because front() must not be called on an empty string; the same
// holds for the helper below.
bool starts_upper(const QString& s) { return !s.isEmpty() && s.front().isUpper(); }
bool starts_letter(const QString& s) { return !s.isEmpty() && s.front().isLetter(); }
// Equality with the upper-case form is not enough, since digits and signs have no case: "24 · 7"
// would pass. At least one letter is therefore required. A lower-case field name such as "{days}"
// also keeps a text from counting as capitals.
bool all_caps(const QString& s)
{
    return s == s.toUpper() && std::any_of(s.begin(), s.end(), [](QChar c) { return c.isLetter(); });
}

}  // namespace

// The tests look at the catalogue from two sides. Some send texts through `t`, which depends on
// the language set in initTestCase; others walk the entry table itself and so also reach entries
// that no listed source uses. Slots ending in _data supply the rows for the slot of the same name.
class CatalogueNbTest : public QObject {
    Q_OBJECT
private slots:
    // Comparing the returned code proves that Norwegian was really taken into use. If this fails,
    // Qt Test runs none of the test functions, which spares a long list of misleading failures.
    void initTestCase() { QCOMPARE(translation::activate(QStringLiteral("nb")), QStringLiteral("nb")); }
    void cleanupTestCase() { translation::activate({}); }

    // Every text of these sources comes out translated, except the few that are the same in
    // both languages.
    void every_text_translates_data()
    {
        // Column names and types must match the QFETCH lines of the test, and each row must stream
        // its values in this order.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("count");  // distinct texts expected from the source
        QStringList titles, descriptions, categories;
        for (const FunctionRow& r : function_rows()) {
            titles << r.title;
            descriptions << r.description;
            categories << r.category;
        }
        // The union is tested: a category that no function uses yet is still looked up, and so is
        // one that a function row names but the list lacks.
        categories << CATEGORIES;
        titles.removeDuplicates();
        descriptions.removeDuplicates();
        categories.removeDuplicates();
        QStringList shell;
        // These descriptions are not freed of duplicates, so the count below is the number of
        // commands and not of distinct texts.
        for (const ShellCommandSpec& s : SHELL_COMMAND_SPECS) shell << s.description;
        // The fixed counts guard against a source that comes back empty or short, which would
        // otherwise pass without a check. Adding a function with a new title and description means
        // raising both numbers of 138.
        QTest::newRow("function titles") << titles << 138;
        QTest::newRow("function descriptions") << descriptions << 138;
        QTest::newRow("categories") << categories << 13;
        QTest::newRow("shell commands") << shell << 3;
        // 4 sections, 2 hints, 28 destinations, 63 groups, 209 entries, with overlaps.
        QTest::newRow("menu labels") << menu_labels() << -1;
        // Four dialogs give three texts each and the fifth gives two, 14 in all; with repeats
        // removed, 12 remain.
        QTest::newRow("account dialogs") << account_dialog_texts() << 12;
        QTest::newRow("PRIV") << texts_of(PRIV_TEXTS) << 79;
        QTest::newRow("SUB") << texts_of(SUB_TEXTS) << 30;
        QTest::newRow("mail delivery") << texts_of(MAIL_DELIVERY_TEXTS) << 22;
    }
    void every_text_translates()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, count);
        // A negative count, as in the menu row, skips this check; the tree's sizes are tested in
        // menu_tree_labels_are_all_there.
        if (count >= 0) QCOMPARE(texts.size(), count);
        QStringList missing, unchanged, fields;
        for (const QString& text : texts) {
            // A text without an entry is reported once, as missing, and takes no part in the
            // comparisons below, which are about the value found.
            if (!translation::is_translated(text)) {
                missing << text;
                continue;
            }
            const QString nb = t(text);
            if (nb == text && !IDENTICAL.contains(text)) unchanged << text;
            // The same placeholders, possibly in another order: none dropped, none added.
            QStringList en_fields = placeholders(text), nb_fields = placeholders(nb);
            // Sorting removes the order but keeps the number: "{failed}, {total}" matches
            // "{total}, {failed}", while a field used twice in the key must also occur twice in
            // the value.
            en_fields.sort();
            nb_fields.sort();
            if (en_fields != nb_fields) fields << text;
        }
        // Faults are gathered over the whole list, so one run names them all. QVERIFY2 leaves the
        // function when it fails, so unchanged texts are reported only once nothing is missing,
        // and placeholder faults last.
        QVERIFY2(missing.isEmpty(), qPrintable("no entry: " + missing.join(QStringLiteral(" | "))));
        QVERIFY2(unchanged.isEmpty(), qPrintable("left in English: " + unchanged.join(QStringLiteral(" | "))));
        QVERIFY2(fields.isEmpty(), qPrintable("placeholders differ: " + fields.join(QStringLiteral(" | "))));
    }

    void menu_tree_labels_are_all_there()
    {
        // The tree's distinct texts, counted so that a label the walk above misses is noticed.
        const QStringList labels = menu_labels();
        // One set for each level, so a label that is both a group and an entry counts in both. The
        // levels add up to 28 + 63 + 209 = 300, which the merged list need not reach.
        QSet<QString> groups, entries, destinations;
        for (const menu_tree::Destination& d : menu_tree::MENU) {
            destinations << d.label;
            for (const menu_tree::Group& g : d.groups) groups << g.label;
            for (const menu_tree::Entry* e : d.entries()) entries << e->label;
        }
        QCOMPARE(destinations.size(), 28);
        QCOMPARE(groups.size(), 63);
        QCOMPARE(entries.size(), 209);
        // The merged list has to hold every distinct entry label, so 209 is its lower bound.
        // Labels shared between levels are why no exact total is asked for here.
        QVERIFY(labels.size() >= 209);
    }

    // Filling a Norwegian value with exactly the English key's arguments leaves no brace,
    // whatever order the value puts them in.
    void filling_the_key_placeholders_leaves_no_brace()
    {
        // Keys are collected and not checked one by one, so a single failure message lists every
        // entry at fault.
        QStringList bad;
        for (const CatalogueEntry& e : catalogue_nb_entries()) {
            const QString en = QString::fromUtf8(e.english);
            QString nb = QString::fromUtf8(e.norwegian);
            // Replaces every occurrence of the key's fields. With the key "last {days} days", a
            // value spelling the field "{dager}" would keep its braces and be reported. A field
            // the value leaves out is not seen here; every_text_translates compares the fields
            // themselves.
            for (const QString& field : placeholders(en)) nb.replace(field, QStringLiteral("x"));
            if (nb.contains(u'{') || nb.contains(u'}')) bad << en;
        }
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral(" | "))));
    }

    // The writing rules of the values: capitals follow the key, a key in capitals has a value
    // in capitals, a percent sign stands after a blank, "&" is written out, and every value
    // differs from its key unless it is one of the identical entries.
    void values_follow_the_writing_rules()
    {
        // Matches a digit directly followed by the sign: "5%" is reported, "5 %" is not.
        static const QRegularExpression tight_percent(QStringLiteral("\\d%"));
        QStringList bad;
        for (const CatalogueEntry& e : catalogue_nb_entries()) {
            const QString en = QString::fromUtf8(e.english);
            const QString nb = QString::fromUtf8(e.norwegian);
            // The rule applies only when both texts begin with a letter. "{label} — awaiting data"
            // starts with a brace, so it has no capital to compare.
            if (starts_letter(en) && starts_letter(nb) && starts_upper(en) != starts_upper(nb))
                bad << "capital: " + en;
            // Checked in one direction only: a value in capitals for a key in mixed case passes
            // this line.
            if (all_caps(en) && !all_caps(nb)) bad << "capitals: " + en;
            if (tight_percent.match(nb).hasMatch()) bad << "percent: " + en;
            // Only an ampersand with a blank on both sides counts, so one inside an abbreviation
            // is left alone. "Groups & seats" has to become "Grupper og seter".
            if (nb.contains(QStringLiteral(" & "))) bad << "ampersand: " + en;
            // Uses the same exceptions as every_text_translates, so a new entry that reads alike
            // in both languages is added to IDENTICAL once for both tests.
            if (nb == en && !IDENTICAL.contains(en)) bad << "unchanged: " + en;
        }
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral(" | "))));
    }

    void exact_entries_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("norwegian");
        // The English text doubles as the row's name, so a failure shows at once which key is
        // concerned.
        const auto row = [](const char* en, const char* nb) {
            QTest::newRow(en) << QString::fromUtf8(en) << QString::fromUtf8(nb);
        };
        row("Historical prices", "Historiske kurser");
        row("Norway house prices", "Boligpriser i Norge");
        row("Earnings calendar", "Resultatkalender");
        row("Holdings detail", "Beholdning i detalj");
        row("Company filings", "Selskapsmeldinger");
        row("Insider transactions", "Innsidehandler");
        row("Performance vs benchmark", "Avkastning mot referanseindeks");
        row("Corporate actions calendar", "Kalender for selskapshendelser");
        row("Groups & seats", "Grupper og seter");
        row("Named workspace layouts", "Navngitte skrivebordsoppsett");
        row("Price chart", "Kursdiagram");
        row("Energy board", "Energioversikt");
        row("US recession dashboard", "Amerikansk resesjonsdashbord");
        row("Alert history", "Varselhistorikk");
        row("Users & sessions", "Brukere og økter");
        row("Sign out", "Logg ut");
        row("Sign in", "Logg inn");
        row("Cancel", "Avbryt");
        row("Email", "E-post");
        row("Main menu", "Hovedmeny");
        row("Usage", "Bruk");
        // This row and the next pin values that equal their keys; both texts are also listed in
        // IDENTICAL, without which the rules above would reject them.
        row("Commitments of Traders", "Commitments of Traders");
        row("{url} · server v{version}", "{url} · server v{version}");
        row("{label} — awaiting data", "{label} — avventer data");
        row("Join with an invitation", "Bli med via invitasjon");
        row("Confirm your email", "Bekreft e-postadressen");
        row("Change password", "Bytt passord");
        // The mail-delivery view's fixed Norwegian forms; "not configured" is shared with SUB.
        row("Deliveries", "Utsendinger");
        row("not configured", "ikke satt opp");
        row("last {days} days · whole box", "siste {days} dager · hele boksen");
        row("nothing sent in this window", "ingenting sendt i dette vinduet");
        // The key is the same paragraph as the last one in MAIL_DELIVERY_TEXTS. Where the pieces
        // break does not matter, but the joined texts must agree to the character, so a change
        // there has to be made here too.
        row("delivery only · this screen cannot show who is subscribed or what was in a message, because "
            "the table it reads has no account column · NOTHING TO SAY is a subscription that came due "
            "with nothing to report, not a failure · days are UTC",
            "kun utsending · denne skjermen kan ikke vise hvem som abonnerer eller hva som sto i en "
            "melding, fordi tabellen den leser ikke har noen kontokolonne · INGENTING Å MELDE er et "
            "abonnement som forfalt uten noe å rapportere, ikke en feil · dager er UTC");
    }
    void exact_entries()
    {
        QFETCH(QString, english);
        QFETCH(QString, norwegian);
        QCOMPARE(t(english), norwegian);
    }

    // The gate composes a translated kind into a translated sentence; a type without a word
    // of its own keeps its raw name.
    void gate_speaks_norwegian_data()
    {
        // The message column holds the complete sentence, mnemonic included, so word order and
        // punctuation are tested along with the translated kind.
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("index") << "FA" << "index" << "FA: ikke tilgjengelig for indekser";
        QTest::newRow("stock") << "INVP" << "common_stock" << "INVP: ikke tilgjengelig for aksjer";
        // The raw type name goes into a compound, giving "commodity-papirer", where the rows above
        // have a plain Norwegian plural.
        QTest::newRow("no word of its own") << "COMP" << "commodity" << "COMP: ikke tilgjengelig for commodity-papirer";
    }
    void gate_speaks_norwegian()
    {
        QFETCH(QString, mnemonic);
        QFETCH(QString, type);
        QFETCH(QString, message);
        FunctionSpec spec;
        spec.mnemonic = mnemonic;
        // Only "etf" is supported, and no row uses that type, so each row is refused and has a
        // message to compare.
        spec.supported_types = QSet<QString>{QStringLiteral("etf")};
        // The temporary byte array from toUtf8 lives until the end of this statement, long enough
        // for the call. Keeping the pointer in a variable of its own first would leave it
        // dangling.
        const std::optional<QString> got = unsupported_message(spec, typed(type.toUtf8().constData()));
        // Comes before the comparison because reading an empty optional is undefined; QVERIFY
        // returns from the function when it fails.
        QVERIFY(got.has_value());
        QCOMPARE(*got, message);
    }
};

// Supplies main, which creates the application object and runs the private slots. As the Q_OBJECT
// class is defined in a .cpp file, its generated moc code has to be included after it.
QTEST_MAIN(CatalogueNbTest)
#include "test_catalogue_nb.moc"
