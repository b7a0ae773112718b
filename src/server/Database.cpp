/*
 * Runs store work on two background threads, a writer and a reader, each with its own lazily
 * opened Store and a mutex-guarded queue woken by a condition variable. The writer stores each
 * batch of receptions in one transaction, then updates LiveState, calls after and answers each
 * reception in order. The reader runs query jobs one at a time. Both threads start in their
 * constructor and end, once their queue is empty, after stop().
 */
#include "Database.h"

namespace corvane::server {

Writer::Writer(std::string url, std::int64_t windowMs, std::size_t batch, LiveState& live,
               std::function<void(const std::vector<IngestResult>&, const std::vector<std::vector<int>>&)> after)
    : url_(std::move(url)), batch_(batch), live_(live), after_(std::move(after)), ingest_(windowMs)
{
    thread_ = std::thread([this] { loop(); });
}

Writer::~Writer() { stop(); }

void Writer::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Writer::submit(Reception r, Done done)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(r), std::move(done)});
    }
    wake_.notify_one();
}

void Writer::loop()
{
    std::vector<Job> batch;
    std::vector<const Reception*> receptions;
    std::vector<IngestResult> results;
    std::vector<std::vector<int>> changed;
    for (;;) {
        batch.clear();
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and every reception answered
            // At most batch_ jobs share one transaction.
            while (!jobs_.empty() && batch.size() < batch_) {
                batch.push_back(std::move(jobs_.front()));
                jobs_.pop_front();
            }
        }
        results.clear();
        try {
            if (!store_) store_ = openStore(url_);
            store_->ensureOpen();
            store_->begin();
            receptions.clear();
            for (const Job& j : batch) receptions.push_back(&j.reception);
            results = ingest_.addAll(*store_, receptions);
            store_->commit();
        } catch (const std::exception&) {
            // Any failure rolls back the whole batch: every reception in it is answered
            // Unavailable and none reaches LiveState.
            if (store_) store_->rollback();
            // What a failed transaction left in the connection is not worth keeping.
            store_.reset();
            for (Job& j : batch) j.done(WriteStatus::Unavailable, nullptr);
            continue;
        }
        changed.clear();
        // LiveState changes only after the commit and in reception order.
        for (const IngestResult& r : results) changed.push_back(live_.apply(r));
        after_(results, changed);
        // Each pointer points into results, which the next batch clears, so it is valid only
        // during the call.
        for (std::size_t k = 0; k < batch.size(); ++k) batch[k].done(WriteStatus::Stored, &results[k]);
    }
}

Reader::Reader(std::string url) : url_(std::move(url))
{
    thread_ = std::thread([this] { loop(); });
}

Reader::~Reader() { stop(); }

void Reader::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Reader::submit(std::function<void(Store*)> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void Reader::loop()
{
    for (;;) {
        std::function<void(Store*)> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Store* store = nullptr;
        try {
            if (!store_) store_ = openStore(url_);
            store_->ensureOpen();
            store = store_.get();
        } catch (const std::exception&) {
            store_.reset();
        }
        try {
            // A job still runs when the store could not open, with a null store, so it can answer
            // its request.
            job(store);
        } catch (const std::exception&) {
            // The job answered already or could not; a broken connection is opened anew.
            store_.reset();
        }
    }
}

}  // namespace corvane::server
