#pragma once

// The server's two database threads: the writer commits receptions in batches (a group
// commit: every reception of a batch is answered after the one commit that made it
// durable), the reader answers span queries. Each has its own connection, so a long query
// never holds up the ingest, and each reconnects after the database comes back.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Archive.h"
#include "store/Store.h"

namespace corvane::server {

enum class WriteStatus { Stored, Unavailable };

class Writer {
public:
    using Done = std::function<void(WriteStatus, const IngestResult*)>;
    // after: called on the writer's thread after each commit, with the batch's results.
    Writer(std::string url, std::int64_t windowMs, std::size_t batch, LiveState& live,
           std::function<void(const std::vector<IngestResult>&, const std::vector<std::vector<int>>&)> after);
    ~Writer();
    void submit(Reception r, Done done);
    void stop();

private:
    struct Job {
        Reception reception;
        Done done;
    };
    void loop();

    std::string url_;
    std::size_t batch_;
    LiveState& live_;
    std::function<void(const std::vector<IngestResult>&, const std::vector<std::vector<int>>&)> after_;
    Ingest ingest_;
    std::unique_ptr<Store> store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

class Reader {
public:
    explicit Reader(std::string url);
    ~Reader();
    // job runs on the reader's thread with an open store, or with nullptr when the
    // database cannot be reached.
    void submit(std::function<void(Store*)> job);
    void stop();

private:
    void loop();
    std::string url_;
    std::unique_ptr<Store> store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(Store*)>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace corvane::server
