#pragma once
// The terminal's command line: the single-line field in the main window's top tool bar.
// It hands every submitted line to the shell as command text, keeps a recall list of the
// submitted lines, carries the error mark the shell sets when a command fails, and is the
// requester under which the shell resolves the symbol of every command it runs, so that
// a newer command drops an older resolution still in flight.
#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/requester.h"

class QKeyEvent;

class CommandBar : public QLineEdit, public Requester {
    Q_OBJECT
public:
    static constexpr int HISTORY_LIMIT = 100;
    static inline const QString EMPTY_SUBMIT = QStringLiteral("HOME");

    explicit CommandBar(QWidget* parent = nullptr);

    // Requester: "command-bar:" and 32 hex digits, fixed for the widget's life; the
    // generation rises on every submit.
    QString panel_id() const override { return panel_id_; }
    int generation() const override { return generation_; }
    // Drops every resolution started under the bar (a workspace restore does this).
    void bump_generation() { ++generation_; }

    // Marks the bar (the stylesheet draws the `commandError` look) and emits `error`.
    void show_error(const QString& message);
    bool has_error() const;

    // The recall list, oldest first, and the recall position (none while not recalling).
    const QStringList& history() const { return history_; }
    std::optional<int> history_position() const { return position_; }

signals:
    void submitted(const QString& command);
    void submitted_new(const QString& command);
    void error(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void submit(bool new_dock);
    void recall(int step);
    void set_error_mark(bool on);

    QString panel_id_;
    int generation_ = 0;
    QStringList history_;
    std::optional<int> position_;
};
