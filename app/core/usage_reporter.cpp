/*
 * Buffers events in memory and posts them as one JSON body on a timer tick, through the ApiClient
 * it registers with. record fills buffer_, flush empties it, and opted_out_ gates both. Replies
 * reach the object through a QPointer, so one that arrives after its destruction is ignored. After
 * sign_out, start must be called again for timed posting to resume.
 */
#include "core/usage_reporter.h"

#include <QTimer>

#include <nlohmann/json.hpp>

#include "core/api_client.h"

Json activity_batch(const std::deque<ActivityReporter::Event>& events)
{
    // Made an array at once, since a default Json is null: an empty deque gives an empty list.
    Json list = Json::array();
    for (const ActivityReporter::Event& event : events) {
        Json item = Json::object();
        item["mnemonic"] = event.first.toStdString();
        if (event.second) item["symbol"] = event.second->toStdString();
        list.push_back(std::move(item));
    }
    Json body = Json::object();
    body["events"] = std::move(list);
    return body;
}

ActivityReporter::ActivityReporter(ApiClient& api, QObject* parent)
    : QObject(parent), id_(QStringLiteral("activity:")), api_(&api), timer_(new QTimer(this))
{
    timer_->setSingleShot(false);
    timer_->setInterval(FLUSH_MS);
    connect(timer_, &QTimer::timeout, this, &ActivityReporter::flush);
    api.register_(*this);
}

ActivityReporter::~ActivityReporter()
{
    // api_ is null when the client was destroyed first.
    if (api_) api_->unregister(panel_id());
}

void ActivityReporter::start()
{
    timer_->start();
    if (!api_) return;
    // The account's own choice, before the first batch is due.
    QPointer<ActivityReporter> self(this);
    api_->get(
        *this, QString::fromLatin1(PRIVACY_PATH),
        [self](const Json& answer) {
            if (!self) return;
            const Json* activity = answer.is_object() && answer.contains("activity") ? &answer["activity"] : nullptr;
            // Only a real boolean changes the choice; an answer of another shape, like a failed
            // request, leaves it as it was.
            if (activity && activity->is_object() && activity->contains("opt_out") && (*activity)["opt_out"].is_boolean())
                self->set_opted_out((*activity)["opt_out"].get<bool>());
        },
        [self](const ApiError& error) {
            if (self) self->_shrug(error);
        });
}

// Opting out also drops what was noted earlier, so a later flush cannot send it.
void ActivityReporter::set_opted_out(bool opted_out)
{
    opted_out_ = opted_out;
    if (opted_out_) buffer_.clear();
}

// The buffer is kept, so a flush after this still sends it.
void ActivityReporter::stop()
{
    timer_->stop();
}

bool ActivityReporter::running() const
{
    return timer_->isActive();
}

void ActivityReporter::record(const QString& mnemonic, const QString& symbol)
{
    const QString code = mnemonic.trimmed().toUpper();
    if (code.isEmpty() || opted_out_) return;
    const QString sym = symbol.trimmed().toUpper();
    while (buffer_.size() >= static_cast<std::size_t>(MAX_BUFFERED)) buffer_.pop_front();
    buffer_.emplace_back(code, sym.isEmpty() ? std::nullopt : std::optional<QString>(sym));
}

void ActivityReporter::flush()
{
    if (opted_out_) buffer_.clear();
    if (buffer_.empty() || !api_) return;
    Json body = activity_batch(buffer_);
    // Emptied before the answer: a failed batch is lost, never re-sent.
    buffer_.clear();
    QPointer<ActivityReporter> self(this);
    // Raised before the post and lowered in whichever handler runs, so even a reply given before
    // post returns would balance.
    ++in_flight_;
    api_->post(
        *this, QString::fromLatin1(ACTIVITY_PATH), body,
        [self](const Json& answer) {
            if (!self) return;
            --self->in_flight_;
            if (answer.is_object() && answer.contains("opted_out") && answer["opted_out"] == true)
                self->set_opted_out(true);
        },
        [self](const ApiError& error) {
            if (!self) return;
            --self->in_flight_;
            self->_shrug(error);
        });
}

// in_flight_ is left alone: posts already sent still lower it when answered.
void ActivityReporter::sign_out()
{
    timer_->stop();
    buffer_.clear();
    opted_out_ = false;
}

void ActivityReporter::_shrug(const ApiError& /*error*/) {}

void ActivityReporter::set_flush_interval_for_testing(int ms)
{
    timer_->setInterval(ms);
}
