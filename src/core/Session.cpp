#include "Session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/AvxState.h"
#include "decode/Dispatcher.h"
#include "intake/KissDeframer.h"
#include "reports/Csv.h"
#include "reports/ReportFile.h"
#include "reports/Tlm.h"
#include "store/Catalogue.h"

namespace corvane {

namespace {

constexpr int kBatteryChannel = 888;  // what every run shows after each file
constexpr std::size_t kReadChunk = std::size_t{1} << 20;

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

ReadResult failure(int code) { return {false, code, std::strerror(code)}; }

}  // namespace

void sortSelection(std::vector<std::string>& paths) { std::sort(paths.begin(), paths.end()); }

Session::Session(std::string_view locale) : formatter_(locale) {}

// ---------------------------------------------------------------- intake

ReadResult Session::ReadCaptureFile(const std::string& path)
{
    // Read-only, always: a capture is the station's record of a pass and is never changed.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return failure(errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return failure(errno);
    // A folder opens fine on this platform but is no capture file.
    if (S_ISDIR(st.st_mode)) return failure(EISDIR);

    clearAvxUpperState();
    KissDeframer deframer;
    auto onFrame = [this](std::span<const std::uint8_t> f) { handleFrame(f); };
    std::vector<std::uint8_t> chunk(kReadChunk);
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        // A read error after a good open ends the file where it broke; what was read stays.
        if (n <= 0) break;
        deframer.feed(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)), onFrame);
    }
    deframer.finish(onFrame);
    return {};
}

void Session::handleFrame(std::span<const std::uint8_t> bytes)
{
    frame.FrameLength = static_cast<std::int64_t>(bytes.size());
    const std::size_t kept = std::min<std::size_t>(bytes.size(), kFrameBufferSize);
    frame.Overflow.assign(bytes.begin() + static_cast<std::ptrdiff_t>(kept), bytes.end());
    // memmove, not memcpy: GCC inlines a memcpy of at most 512 bytes as `rep movsq`, whose
    // start-up cost, and the reads of the buffer it stalls right after, made this copy the
    // dearest line of the reader.
    std::memmove(&frame.FrameBuffer[1], bytes.data(), kept);

    if (frame.FrameBuffer[1] == kTimestampFrameType) {
        // Taken from the buffer, not the frame: a short timestamp frame gets the bytes that
        // earlier frames left behind.
        frame.FrameTimestamp.assign(&frame.FrameBuffer[2]);
        return;
    }
    ++frame.FrameCount;
    if (logEnabled_) log.append(frame.FrameCount, frame.FrameTimestamp, frame.at(7), frame.at(18), frame.at(19), bytes);
    DecodeFrame(*this);
}

// ---------------------------------------------------------------- recording

Next Session::RecordSample(int channel, double value)
{
    if (!store.RecordSample(channel, value, frame.FrameTimestamp)) return Next::Stop;
    if (ChannelCatalogue::column(channel) >= 0)
        journal_.addValue(frame.FrameCount, channel, value);
    return Next::GoOn;
}

Next Session::RecordText(int channel, std::string_view text)
{
    if (!store.RecordText(channel, text, frame.FrameTimestamp)) return Next::Stop;
    journal_.addText(frame.FrameCount, channel, text);
    return Next::GoOn;
}

void Session::RecordMessageText(std::string text)
{
    AmradText = std::move(text);
    hooks_->amradChanged();
}

void Session::ResetSession()
{
    store.clear();
    frame.FrameCount = 0;
    journal_.clear();
    // Captions and units come from the catalogue and cannot have changed: nothing to apply.
}

// ---------------------------------------------------------------- the Open command

void Session::beginOpenCommand()
{
    ResetSession();
    clearValueBoxes();
    frame.FrameCount = 0;
    hooks_->recordShown();
}

void Session::setSelection(std::vector<std::string> paths)
{
    sortSelection(paths);
    List3 = std::move(paths);
}

void Session::readSelection()
{
    // A copy: whatever a command run during the yield does to List3, this run reads the
    // list it started with and never past its end.
    const std::vector<std::string> files = List3;
    for (const std::string& path : files) {
        CurrentFile = path;
        setStatus(path);
        if (!hooks_->yieldToEvents()) return;
        hooks_->setBusy(true);
        const ReadResult r = ReadCaptureFile(path);
        hooks_->setBusy(false);
        hooks_->fileRead();
        if (!r.ok) {
            hooks_->openError(path, r.error, r.description);
            continue;
        }
        Option1_Click(kBatteryChannel);
        HScroll1_Change();
    }
}

void Session::openFiles(std::vector<std::string> paths)
{
    beginOpenCommand();
    setSelection(std::move(paths));
    readSelection();
}

// ---------------------------------------------------------------- record view

void Session::clearValueBoxes()
{
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) view.Text1[static_cast<std::size_t>(c.channel)].clear();
}

void Session::Option1_Click(int channel)
{
    view.CurrentChannel = channel;
    view.anySelected = true;
    const std::string_view caption = ChannelCatalogue::caption(channel);
    const std::string_view unit = ChannelCatalogue::unit(channel);
    view.FrameTitle.assign(caption);
    if (!unit.empty()) {
        view.FrameTitle += " (";
        view.FrameTitle += unit;
        view.FrameTitle += ')';
    }
    view.scroller.setMax(ChannelStore::isChannel(channel) ? store[channel].Count : 0);
    hooks_->selectionChanged();
    ShowRecord();
    hooks_->drawChart(channel);
}

void Session::ShowRecord()
{
    const int current = view.CurrentChannel;
    const bool isChannel = ChannelStore::isChannel(current);
    view.scroller.setMax(isChannel ? store[current].Count : 0);
    const int n = view.scroller.value;
    // snprintf: joining std::strings here sets off a false -Wrestrict in GCC 12 at -O3.
    char text2[32];
    std::snprintf(text2, sizeof text2, "#%d / %d", n, view.scroller.max);
    view.Text2 = text2;
    // There is no record 0 (the scroller reaches it only while the channel is empty):
    // the boxes and the receive time keep what they show.
    if (n >= 1 && n <= kMaxSamples) {
        for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
            if (auto text = formatter_.text(c.channel, store[c.channel].value(n), store))
                view.Text1[static_cast<std::size_t>(c.channel)] = std::move(*text);
        }
        if (isChannel) view.Label1 = store[current].stamp(n).str();
    }
    hooks_->recordShown();
}

void Session::HScroll1_Change()
{
    const int current = view.CurrentChannel;
    view.scroller.setMax(ChannelStore::isChannel(current) ? store[current].Count : 0);
    if (view.scroller.value > view.scroller.max) return;
    ShowRecord();
}

void Session::moveScroller(int position)
{
    view.scroller.setValue(position);
    HScroll1_Change();
}

ChartData Session::DrawChart(int channel) const
{
    ChartData chart;
    if (!ChannelStore::isChannel(channel)) return chart;
    const ChannelRecord& r = store[channel];
    const std::span<const double> values = r.values();
    chart.values.assign(values.begin(), values.end());
    chart.labels.reserve(static_cast<std::size_t>(r.Count));
    for (int n = 1; n <= r.Count; ++n) {
        const std::string_view stamp = r.stamp(n).view();
        // Characters 12 to 19 of "yyyy-mm-dd hh:mm:ss": the time of day.
        chart.labels.emplace_back(stamp.size() > 11 ? stamp.substr(11, 8) : std::string_view());
    }
    const int rows = r.Count;
    if (rows > 40) {
        chart.autoScale = false;
        chart.spacing = static_cast<int>(roundHalfEven(rows / 40.0));
    }
    return chart;
}

// ---------------------------------------------------------------- reports

void Session::setStatus(std::string text)
{
    StatusText = std::move(text);
    hooks_->statusChanged();
}

void Session::WriteTLMFile()
{
    lastWriteFailed_ = false;
    if (CurrentFile.empty()) return setStatus("no input file");
    const WriteOutcome out = writeReport(
        CurrentFile, ".tlm",
        [this](std::string& piece) {
            piece = buildTlmReport(view.Text1);
            return false;
        },
        List3);
    lastWriteFailed_ = !out.ok;
    setStatus(out.status);
}

void Session::WriteCSVFile()
{
    lastWriteFailed_ = false;
    if (CurrentFile.empty()) return setStatus("no input file");
    CsvExport csv(frame.FrameCount, journal_);
    const WriteOutcome out =
        writeReport(CurrentFile, ".csv", [&csv](std::string& piece) { return csv.next(piece); }, List3);
    lastWriteFailed_ = !out.ok;
    setStatus(out.status);
}

}  // namespace corvane
