// corvane-floor: the least that any reader of these captures has to do. It reads each file
// in big chunks, splits it into KISS frames and unescapes every frame into one reused
// buffer, and does nothing else per frame. No decoder can beat it, so scripts/bench
// measures the decoder and the window against it.
//
// Kept fast on purpose, or the ratios would flatter the decoder: plain read(2) into a
// large buffer, memchr (vectorised in the C library) to jump to the next FEND or FESC,
// memcpy for the runs between escapes. It follows the same framing rules as the
// decoder's reader (a frame needs its own opening FEND, bytes outside a frame are junk up
// to and including the next FEND), so both count the same frames. What it prints (frames,
// data frames, unescaped bytes, a checksum) keeps the compiler from dropping the work and
// lets the numbers be compared with the decoder's.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint8_t kFend = 0xC0;
constexpr std::uint8_t kFesc = 0xDB;
constexpr std::uint8_t kTfend = 0xDC;
constexpr std::uint8_t kTfesc = 0xDD;
constexpr std::uint8_t kTimestampType = 9;
constexpr std::size_t kChunk = std::size_t{1} << 20;

struct Totals {
    std::uint64_t frames = 0;
    std::uint64_t dataFrames = 0;
    std::uint64_t bytes = 0;
    std::uint64_t checksum = 0;
};

class FloorReader {
public:
    explicit FloorReader(Totals& totals) : totals_(totals) { frame_.reserve(4096); }

    void feed(const std::uint8_t* p, const std::uint8_t* end)
    {
        while (p != end) {
            if (state_ == State::Between) {
                state_ = *p++ == kFend ? State::Frame : State::Junk;
                frame_.clear();
                continue;
            }
            const auto* fend =
                static_cast<const std::uint8_t*>(std::memchr(p, kFend, static_cast<std::size_t>(end - p)));
            const std::uint8_t* stop = fend ? fend : end;
            if (state_ == State::Frame) unescape(p, stop);
            if (!fend) return;
            p = fend + 1;
            if (state_ == State::Frame) {
                if (escape_) frame_.push_back(kFesc);  // FESC right before FEND stays
                escape_ = false;
                emit();
            }
            state_ = State::Between;
        }
    }

    void finish()
    {
        if (state_ == State::Frame) {
            if (escape_) frame_.push_back(kFesc);
            emit();
        }
        state_ = State::Between;
        escape_ = false;
    }

private:
    enum class State { Between, Junk, Frame };

    // Bytes of one frame up to (not including) its FEND, possibly only part of them.
    void unescape(const std::uint8_t* p, const std::uint8_t* stop)
    {
        if (escape_ && p != stop) {
            escape_ = false;
            pushEscaped(*p++);
        }
        while (p != stop) {
            const auto* esc =
                static_cast<const std::uint8_t*>(std::memchr(p, kFesc, static_cast<std::size_t>(stop - p)));
            const std::uint8_t* runEnd = esc ? esc : stop;
            frame_.insert(frame_.end(), p, runEnd);
            if (!esc) return;
            p = esc + 1;
            if (p == stop) {
                escape_ = true;
                return;
            }
            pushEscaped(*p++);
        }
    }

    // The byte after an FESC.
    void pushEscaped(std::uint8_t b)
    {
        if (b == kTfend || b == kTfesc) {
            frame_.push_back(b == kTfend ? kFend : kFesc);
        } else {
            frame_.push_back(kFesc);
            frame_.push_back(b);
        }
    }

    void emit()
    {
        if (frame_.empty()) return;
        ++totals_.frames;
        if (frame_[0] != kTimestampType) ++totals_.dataFrames;
        totals_.bytes += frame_.size();
        totals_.checksum = totals_.checksum * 31 + frame_.size() + frame_.back();
    }

    Totals& totals_;
    State state_ = State::Between;
    bool escape_ = false;
    std::vector<std::uint8_t> frame_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane-floor FILE...\n");
        return 2;
    }
    Totals totals;
    std::vector<std::uint8_t> chunk(kChunk);
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "corvane-floor: %s: %s\n", argv[i], std::strerror(errno));
            status = 1;
            continue;
        }
        FloorReader reader(totals);
        for (;;) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            reader.feed(chunk.data(), chunk.data() + n);
        }
        reader.finish();
        ::close(fd);
    }
    std::printf("frames: %llu  data frames: %llu  bytes: %llu  checksum: %016llx\n",
                static_cast<unsigned long long>(totals.frames), static_cast<unsigned long long>(totals.dataFrames),
                static_cast<unsigned long long>(totals.bytes), static_cast<unsigned long long>(totals.checksum));
    return status;
}
