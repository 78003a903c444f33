/*
 * Holds the Norwegian wording of interface texts as pairs of UTF-8 literals and offers them in two
 * forms: the bare pairs as a span, and a lookup map built from them on first use. Both read the
 * same array, so a new pair is added in one place. Keys differ by capitals: "Main menu" and "MAIN
 * MENU" are separate pairs with separate wordings. A text may read the same in both languages and
 * still have its pair, such as "{url} · server v{version}".
 */
#include "strings/catalogue_nb.h"

namespace {

// Keys keep every character of the English text: capitals, punctuation, the separators
// "·", "—", "…", "›" and runs of blanks. Values hold exactly the key's placeholders.
constexpr CatalogueEntry STRINGS[] = {
    // Category names, in registry order
    {"CHARTING", "DIAGRAM"},
    {"COMPANY", "SELSKAP"},
    {"ESTIMATES & EARNINGS", "ESTIMATER OG RESULTATER"},
    {"MARKETS & INDICES", "MARKEDER OG INDEKSER"},
    {"MACRO & RATES", "MAKRO OG RENTER"},
    {"CREDIT", "KREDITT"},
    {"FX & COMMODITIES", "VALUTA OG RÅVARER"},
    {"OPTIONS & VOLATILITY", "OPSJONER OG VOLATILITET"},
    {"NEWS & CALENDARS", "NYHETER OG KALENDERE"},
    {"PORTFOLIO", "PORTEFØLJE"},
    {"TOOLS", "VERKTØY"},
    {"WEATHER", "VÆR"},
    {"SYSTEM", "SYSTEM"},

    // Main-menu section headings
    {"MARKETS", "MARKEDER"},
    {"ECONOMICS & COUNTRIES", "ØKONOMI OG LAND"},
    {"RESEARCH & WORKFLOW", "ANALYSE OG ARBEIDSFLYT"},
    {"TERMINAL", "TERMINAL"},

    // Asset-class gate and menu hints
    {"{mnemonic}: not available for {kind}", "{mnemonic}: ikke tilgjengelig for {kind}"},
    {"indices", "indekser"},
    {"stocks", "aksjer"},
    {"{kind} securities", "{kind}-papirer"},
    {"awaiting data", "avventer data"},
    {"all {total} in {key} ›", "alle {total} i {key} ›"},

    // HELP
    {"Functions", "Funksjoner"},
    {"Command bar", "Kommandolinje"},
    {"Keyboard", "Tastatur"},
    {"Markets & data", "Markeder og data"},
    {"About", "Om"},
    {"Function", "Funksjon"},
    {"Usage", "Bruk"},
    {"What it does", "Hva den gjør"},
    {"SHELL COMMANDS", "SKALLKOMMANDOER"},
    {"HOME browses these by destination — the table of contents to this index.    Functions needing a symbol "
     "are typed as  SYMBOL FUNCTION  — e.g.  EQNR:OL DES",
     "HOME blar gjennom disse etter destinasjon — innholdsfortegnelsen til dette registeret.    Funksjoner som "
     "trenger et symbol skrives som  SYMBOL FUNKSJON  — f.eks.  EQNR:OL DES"},

    // HOME
    {"Main menu", "Hovedmeny"},
    {"MAIN MENU", "HOVEDMENY"},
    {"{destinations} destinations · {live} live · {awaiting} awaiting data",
     "{destinations} destinasjoner · {live} aktive · {awaiting} avventer data"},
    {"type a number to open · ↑↓ select · Enter opens · Ctrl+click new dock",
     "skriv et tall for å åpne · ↑↓ velg · Enter åpner · Ctrl+klikk ny dokk"},
    {"{label} — awaiting data", "{label} — avventer data"},

    // Restart notices
    {"signed in — this account's appearance applies on the next start",
     "logget inn — utseendet lagret på denne kontoen tas i bruk ved neste oppstart"},
    {"signed in — this account's language applies on the next start",
     "logget inn — språket lagret på denne kontoen tas i bruk ved neste oppstart"},
    {"signed in — this account's appearance and language apply on the next start",
     "logget inn — utseendet og språket lagret på denne kontoen tas i bruk ved neste oppstart"},

    // Sign-in dialog
    {"Sign in", "Logg inn"},
    {"Email", "E-post"},
    {"Password", "Passord"},
    {"Cancel", "Avbryt"},
    {"invalid email or password", "feil e-post eller passord"},
    {"{url} · unreachable ({error})", "{url} · ikke tilgjengelig ({error})"},
    {"{url} · server v{version}", "{url} · server v{version}"},

    // Account dialogs
    {"Create account", "Opprett konto"},
    {"Join with an invitation", "Bli med via invitasjon"},
    {"Join", "Bli med"},
    {"Confirm your email", "Bekreft e-postadressen"},
    {"Confirm", "Bekreft"},
    {"Reset password", "Tilbakestill passord"},
    {"Send code", "Send kode"},
    {"Change password", "Bytt passord"},
};

}  // namespace

// The pairs in source order, without building the map. The span points into a constant array with
// static lifetime, so a caller may keep it.
std::span<const CatalogueEntry> catalogue_nb_entries()
{
    return STRINGS;
}

// Placeholders are carried over unfilled: "all {total} in {key} ›" gives "alle {total} i {key} ›",
// and the values are put in after the lookup.
const translation::Catalogue& catalogue_nb()
{
    // The initialiser runs on the first call, and once even when several threads call together.
    // Later calls return the same map, so the reference stays valid until static objects are
    // destroyed at exit.
    static const translation::Catalogue map = [] {
        translation::Catalogue out;
        out.reserve(static_cast<qsizetype>(std::size(STRINGS)));
        // The literals must be decoded as UTF-8: read as Latin-1, the "›" in a key would become
        // three characters and the lookup would miss.
        for (const CatalogueEntry& e : STRINGS)
            out.insert(QString::fromUtf8(e.english), QString::fromUtf8(e.norwegian));
        return out;
    }();
    return map;
}
