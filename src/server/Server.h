#pragma once

#include <cstdint>
#include <string>

namespace corvane::server {

struct ServerOptions {
    std::string db = "sqlite:corvane.sqlite";
    std::string host = "127.0.0.1";
    unsigned short port = 8080;
    long norad = 0;
    std::string assets;             // the dashboard's folder; empty: none
    std::int64_t windowMs = 30000;  // receptions of the same bytes this close are one frame
    double sourceRate = 200;        // receptions per second and source; 0: no limit
    double sourceBurst = 2000;
    double addressRate = 1000;  // requests per second and client address; 0: no limit
    double addressBurst = 10000;
    int maxConnections = 10000;
    int headerSeconds = 10;  // to send a request's header
    int bodySeconds = 30;    // to send its body
    int idleSeconds = 60;    // a keep-alive connection waiting for its next request
    int batch = 1000;        // receptions committed together at most
    // Called once the server listens, with the port it got (for a port of 0).
    void (*listening)(unsigned short port) = nullptr;
};

// Serves until SIGINT or SIGTERM; returns the exit status.
int runServer(const ServerOptions& options);

}  // namespace corvane::server
