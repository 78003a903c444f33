#pragma once
// The function registry: one row per function code, the thirteen categories, the security
// type sets and the asset-class gate, and the three shell commands the parser accepts but the
// registry never holds.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "shell/command/security_summary.h"

class ApiClient;
class Panel;

class QWidget;

// Builds a fresh panel each call, as a child of `parent` (none: a window of its own); a closure
// binds fixed options such as a mode or a preset. The shell hands the widget the panel will
// live in, so that the panel is born there: a styled widget tree that moves to another parent
// is styled again, every widget of it.
using PanelFactory = std::function<Panel*(ApiClient&, QWidget* parent)>;

// One registry row. Fields in declaration order.
struct FunctionSpec {
    QString mnemonic;     // upper case in every row of the table
    QString title;        // English; drawn through t
    bool needs_symbol = false;
    PanelFactory factory;
    QString category;     // one of CATEGORIES
    QString usage;        // empty: the reference derives it
    QString description;  // English; drawn through t
    // The security types the function can show; none means any (or not bound to one).
    std::optional<QSet<QString>> supported_types;
};

// The function categories, in the order of the function reference's groups.
inline const QStringList CATEGORIES = {
    QStringLiteral("CHARTING"),          QStringLiteral("COMPANY"),
    QStringLiteral("ESTIMATES & EARNINGS"), QStringLiteral("MARKETS & INDICES"),
    QStringLiteral("MACRO & RATES"),     QStringLiteral("CREDIT"),
    QStringLiteral("FX & COMMODITIES"),  QStringLiteral("OPTIONS & VOLATILITY"),
    QStringLiteral("NEWS & CALENDARS"),  QStringLiteral("PORTFOLIO"),
    QStringLiteral("TOOLS"),             QStringLiteral("WEATHER"),
    QStringLiteral("SYSTEM"),
};

// The four type sets a row's supported_types is drawn from (the `type` texts of a
// SecuritySummary).
namespace type_sets {
inline const QSet<QString> STOCKS = {QStringLiteral("common_stock")};
inline const QSet<QString> STOCKS_AND_INDICES = {QStringLiteral("common_stock"),
                                                  QStringLiteral("index")};
inline const QSet<QString> INDICES = {QStringLiteral("index")};
inline const QSet<QString> CHARTABLE = {QStringLiteral("index"), QStringLiteral("commodity"),
                                         QStringLiteral("common_stock")};
// The gate's plural words for the types that have one.
inline const QHash<QString, QString> TYPE_PLURALS = {
    {QStringLiteral("index"), QStringLiteral("indices")},
    {QStringLiteral("common_stock"), QStringLiteral("stocks")},
};
}  // namespace type_sets

struct ShellCommandSpec {
    QString mnemonic;
    QString usage;
    QString description;
};

// The shell commands, run by the shell itself and never registered.
inline const QList<ShellCommandSpec> SHELL_COMMAND_SPECS = {
    {QStringLiteral("LOGIN"), QStringLiteral("LOGIN"),
     QStringLiteral("Sign in; the session persists until signed out.")},
    {QStringLiteral("LOGOUT"), QStringLiteral("LOGOUT"),
     QStringLiteral("Sign out and revoke this session on the server.")},
    {QStringLiteral("CSV"), QStringLiteral("CSV"),
     QStringLiteral("Export the focused panel to CSV (same as Ctrl+E).")},
};
inline const QSet<QString> SHELL_COMMANDS = {QStringLiteral("LOGIN"), QStringLiteral("LOGOUT"),
                                             QStringLiteral("CSV")};

// A faulty function table: a duplicate mnemonic or an unknown category.
class RegistrationError : public std::invalid_argument {
public:
    explicit RegistrationError(const QString& message)
        : std::invalid_argument(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// Upper-cased mnemonic -> row, in registration order. Rows are stored unchanged.
class MnemonicRegistry {
public:
    // Throws RegistrationError on a duplicate mnemonic (any letter case) or a category
    // outside CATEGORIES.
    void register_(const FunctionSpec& spec);

    // The row for a mnemonic in any letter case, or nullptr.
    const FunctionSpec* get(const QString& mnemonic) const;
    // Every registered mnemonic, upper case.
    QSet<QString> mnemonics() const;
    // Every row, sorted by mnemonic in plain character order.
    QList<FunctionSpec> specs() const;

    qsizetype size() const { return static_cast<qsizetype>(rows_.size()); }
    bool empty() const { return rows_.empty(); }

private:
    std::vector<FunctionSpec> rows_;  // registration order
    QHash<QString, std::size_t> index_;
};

// The one process-wide registry, filled once by the function table at the first main window.
extern MnemonicRegistry REGISTRY;

// The asset-class gate: none when the function may open on the security, else the message to
// show ("FA: not available for indices"). Never fails: a security without a type and a row
// without supported types both pass.
std::optional<QString> unsupported_message(const FunctionSpec& spec,
                                           const std::optional<SecuritySummary>& security);
