// The claim of one program to forward a station's live frames: held against another program
// (a child process here), named with that program's pid, per station, and gone when the
// program that held it is killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "LiveForwardLock.h"

using namespace corvane;

namespace {

StationSettings station(const char* callsign, const char* url = "https://db.satnogs.org/api/telemetry/")
{
    StationSettings s;
    s.callsign = QString::fromLatin1(callsign);
    s.serverUrl = QString::fromLatin1(url);
    return s;
}

// A child that takes the lock, says so through a pipe, and waits to be killed.
class Holder {
public:
    Holder(const QString& folder, const StationSettings& s)
    {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            LiveForwardLock lock;
            const char said = lock.acquire(folder, s) ? 'y' : 'n';
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &said, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char said = 0;
        held_ = ::read(ready[0], &said, 1) == 1 && said == 'y';
        ::close(ready[0]);
    }
    ~Holder() { kill(); }
    void kill()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

}  // namespace

TEST(LiveForwardLock, AnotherProgramIsRefusedAndNamedUntilItIsKilled)
{
    QTemporaryDir dir;
    Holder other(dir.path(), station("DL1ABC"));
    ASSERT_TRUE(other.held());

    LiveForwardLock mine;
    EXPECT_FALSE(mine.acquire(dir.path(), station("dl1abc")));  // the same call in small letters
    EXPECT_EQ(mine.holderPid(), other.pid());
    EXPECT_TRUE(mine.refusal().startsWith(
        QStringLiteral("DL1ABC's live frames go to https://db.satnogs.org/api/telemetry/ from ")))
        << mine.refusal().toStdString();
    EXPECT_TRUE(mine.refusal().endsWith(QStringLiteral("(pid %1) already").arg(other.pid())))
        << mine.refusal().toStdString();

    other.kill();  // kill -9: no chance to let go
    EXPECT_TRUE(mine.acquire(dir.path(), station("DL1ABC")));
    EXPECT_TRUE(mine.refusal().isEmpty());
}

// Another callsign, or the same callsign to another server, is another station: each has a
// forwarder of its own. A token in the URL's query does not make another station.
struct OtherCase {
    const char* name;
    StationSettings mine;
    bool refused;
};

class Stations : public ::testing::TestWithParam<OtherCase> {};

TEST_P(Stations, OneLockPerCallsignAndServer)
{
    QTemporaryDir dir;
    Holder other(dir.path(), station("DL1ABC", "https://example.org/api/?token=a"));
    ASSERT_TRUE(other.held());
    LiveForwardLock mine;
    EXPECT_EQ(!mine.acquire(dir.path(), GetParam().mine), GetParam().refused) << mine.refusal().toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Stations, ::testing::Values(
    OtherCase{"same_station",          station("DL1ABC", "https://example.org/api/?token=a"), true},
    OtherCase{"another_token",         station("DL1ABC", "https://example.org/api/?token=b"), true},
    OtherCase{"another_callsign",      station("DL1ABD", "https://example.org/api/?token=a"), false},
    OtherCase{"a_portable_suffix",     station("DL1ABC/P", "https://example.org/api/?token=a"), false},
    OtherCase{"another_server",        station("DL1ABC", "https://example.net/api/?token=a"), false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Let go by the program itself: the next one takes it at once, and the file names nobody.
TEST(LiveForwardLock, ReleasedIsFreeForTheNext)
{
    QTemporaryDir dir;
    LiveForwardLock first, second;
    ASSERT_TRUE(first.acquire(dir.path(), station("DL1ABC")));
    EXPECT_FALSE(second.acquire(dir.path(), station("DL1ABC"))) << "a second holder in the same program too";
    first.release();
    EXPECT_TRUE(second.acquire(dir.path(), station("DL1ABC")));
}
