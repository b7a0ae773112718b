#include <stdexcept>

#include "store/Store.h"

namespace corvane::server {

std::unique_ptr<Store> openSqliteStore(const std::string& path);
std::unique_ptr<Store> openPostgresStore(const std::string& url);

std::unique_ptr<Store> openStore(const std::string& url)
{
    if (url.starts_with("sqlite:")) {
        const std::string path = url.substr(7);
        if (path.empty()) throw std::invalid_argument("sqlite: names no file");
        return openSqliteStore(path);
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) return openPostgresStore(url);
    throw std::invalid_argument("not a database URL (sqlite:PATH or postgresql://...): " + url);
}

}  // namespace corvane::server
