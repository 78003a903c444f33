#pragma once
#include <QString>

// Anything that owns requests: the panels, the command bar, the main window, the preference
// sync, the usage reporter and the dialogs. Bumping the generation drops the answers to
// earlier requests on arrival; leaving the client drops everything still in flight.
class Requester {
public:
    virtual ~Requester() = default;
    virtual QString panel_id() const = 0;
    virtual int generation() const = 0;
};

// A requester identity for the non-panel owners: a prefix ("shell:", "prefs:", "activity:",
// "command-bar:", "login:", "account:") before 32 lower-case hex digits.
class RequesterId : public Requester {
public:
    explicit RequesterId(const QString& prefix = QString());
    QString panel_id() const override { return id_; }
    int generation() const override { return generation_; }
    void bump() { ++generation_; }

private:
    QString id_;
    int generation_ = 0;
};

// 32 lower-case hexadecimal digits of a fresh random identifier.
QString new_requester_key();
