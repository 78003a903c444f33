#pragma once
// The main menu that HOME draws: one fixed tree of destinations, their groups and function
// entries, and the free functions that derive everything the menu shows from it and a
// registry at the moment it is drawn (liveness, hints, numbers, drawers, column splits and
// header figures). Nothing here stores a "coming soon" flag: an entry is dim exactly while
// its function is not registered, so registering a function lights its entries up by itself.
//
// The records are immutable; the derived rows are new values on every call. Every text of
// the tree is English and a key of `t`; the derived rows carry their labels already
// translated. Keys, mnemonics and argument words are never translated.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "shell/command/registry.h"

namespace menu_tree {

// One function row. Without a mnemonic the entry is planned: always dim, and it still takes
// its number, so nothing renumbers on the day it gets one.
struct Entry {
    QString label;                    // English
    std::optional<QString> mnemonic;  // function code or shell command, upper case
    QStringList args;                 // words after the mnemonic, for sub-views ("OPS USR")

    bool is_planned() const { return !mnemonic.has_value(); }
    // Not planned, and the registry holds the mnemonic (any case) or it is a shell command.
    bool is_live(const MnemonicRegistry& registry = REGISTRY) const;
    // The registry holds the mnemonic and its row needs a symbol. Shell commands and planned
    // entries never want one.
    bool wants_symbol(const MnemonicRegistry& registry = REGISTRY) const;
    // Mnemonic and argument words joined by single blanks, with a non-empty symbol and one
    // blank in front; empty for a planned entry.
    QString command(const QString& symbol = {}) const;
    // The text a pick emits: `command` with the symbol kept only when `wants_symbol`.
    QString command_for(const MnemonicRegistry& registry = REGISTRY,
                        const QString& symbol = {}) const;
};

// A numbered group heading on a destination page and the entries under it.
struct Group {
    QString label;  // English
    QList<Entry> entries;
};

// A numbered main-menu row and the page it opens (or, when `direct` is set, the single
// function row it runs instead of a page).
struct Destination {
    QString key;      // upper case; the argument of HOME that opens the page
    QString label;    // English
    QString section;  // one of SECTIONS
    QList<Group> groups;
    std::optional<Entry> direct;
    QStringList flagships;  // mnemonics heading the hint and the drawer
    QString context;        // "security", "portfolio" or empty

    bool has_page() const { return !direct.has_value(); }
    // The direct entry alone, else every entry of every group, in order. The pointers refer
    // into this record.
    QList<const Entry*> entries() const;
    QList<const Entry*> live_entries(const MnemonicRegistry& registry = REGISTRY) const;
    bool is_live(const MnemonicRegistry& registry = REGISTRY) const;
    // The mnemonics at the right of the main-menu row: live flagships, else the live entries'
    // mnemonics at their first appearance; at most `limit`. Empty for a direct destination.
    QStringList hint(const MnemonicRegistry& registry = REGISTRY, int limit = 4) const;
};

enum class RowKind {
    section,      // section heading of the main menu
    destination,  // numbered main-menu row that opens a page
    group,        // numbered group heading on a page
    entry,        // function row: on a page, in a drawer, or the main menu's direct row
    gap,          // vertical space between sections or groups
    more,         // last row of a drawer, opens the whole page
};

// One row as the menu panel paints it. `destination` and `entry` point into the records the
// rows were derived from (MENU's, which live as long as the program).
struct MenuRow {
    RowKind kind = RowKind::gap;
    QString label;  // translated
    std::optional<int> number;
    const Destination* destination = nullptr;
    const Entry* entry = nullptr;
    bool live = true;
    QString hint;
};

// Two lists of rows, left column first.
using Columns = std::array<QList<MenuRow>, 2>;

struct MenuCounts {
    int destinations = 0;
    int live = 0;
    int awaiting = 0;
};

struct PageCounts {
    int functions = 0;  // live entries
    int awaiting = 0;   // planned or not yet registered
};

// The sections of the main menu, in order.
inline const QStringList SECTIONS = {
    QStringLiteral("MARKETS"),
    QStringLiteral("ECONOMICS & COUNTRIES"),
    QStringLiteral("RESEARCH & WORKFLOW"),
    QStringLiteral("TERMINAL"),
};

// The sections of each main-menu column, left column first.
inline const std::array<QStringList, 2> COLUMN_SECTIONS = {
    QStringList{QStringLiteral("MARKETS"), QStringLiteral("ECONOMICS & COUNTRIES")},
    QStringList{QStringLiteral("RESEARCH & WORKFLOW"), QStringLiteral("TERMINAL")},
};

// The derived texts of the menu (keys of `t`).
inline const QString AWAITING_DATA = QStringLiteral("awaiting data");
inline const QString MORE_LABEL = QStringLiteral("all {total} in {key} \u203a");

// The 28 destinations in screen order.
extern const QList<Destination> MENU;

// The destination whose key equals the upper-cased `key`, or nullptr.
const Destination* destination(const QString& key);

// The two main-menu columns, numbered 1.. through the left column and on through the right.
Columns main_menu_columns(const MnemonicRegistry& registry = REGISTRY);

// The rows that unfold under a main-menu row: up to `limit` live entries, flagships first,
// then one `more` row.
QList<MenuRow> peek_rows(const Destination& destination,
                         const MnemonicRegistry& registry = REGISTRY, int limit = 5);

// A destination page in two columns split on a group boundary; group and entry rows numbered.
Columns page_rows(const Destination& destination, const MnemonicRegistry& registry = REGISTRY);

// The main menu's header figures.
MenuCounts counts(const MnemonicRegistry& registry = REGISTRY);

// A page's header figures.
PageCounts page_counts(const Destination& destination,
                       const MnemonicRegistry& registry = REGISTRY);

// Every mnemonic, upper case, that an entry of the tree names.
const QSet<QString>& covered_mnemonics();

}  // namespace menu_tree
