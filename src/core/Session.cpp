#include "Session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/AvxState.h"
#include "base/Descriptor.h"
#include "decode/Dispatcher.h"
#include "decode/FieldReaders.h"
#include "decode/Layout.h"
#include "intake/KissDeframer.h"
#include "reports/Csv.h"
#include "reports/ReportFile.h"
#include "reports/Tlm.h"
#include "store/Catalogue.h"

namespace corvane {

namespace {

constexpr int kBatteryChannel = 888;  // what every run shows after each file
constexpr std::size_t kReadChunk = std::size_t{1} << 20;

}  // namespace

Session::Session(std::string_view locale) : formatter_(locale), layouts_(messageLayouts().data())
{
    for (const MessageLayout& m : messageLayouts()) rowStride_ = std::max(rowStride_, m.rows.size());
}
Session::~Session() = default;

void Session::setHooks(SessionHooks* hooks)
{
    hooks_ = hooks ? hooks : &noHooks_;
    perFrame_ = hooks_->perFrameCalls();
}

// ---------------------------------------------------------------- intake

namespace {

// A capture is a regular file. A named pipe would block the open until some writer came, and
// a device such as /dev/zero never ends: neither can be a recorded pass.
const char* notACapture(mode_t mode)
{
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "";  // the system's own words
    if (S_ISFIFO(mode)) return "Is a named pipe, not a regular file";
    if (S_ISCHR(mode)) return "Is a character device, not a regular file";
    if (S_ISBLK(mode)) return "Is a block device, not a regular file";
    if (S_ISSOCK(mode)) return "Is a socket, not a regular file";
    return "Is not a regular file";
}

}  // namespace

Session::ReadResult Session::ReadCaptureFile(const std::string& path)
{
    auto failure = [](int code) { return ReadResult{false, code, std::strerror(code)}; };
    auto refusal = [&](mode_t mode) -> std::optional<ReadResult> {
        const char* reason = notACapture(mode);
        if (!reason) return std::nullopt;
        if (!*reason) return failure(EISDIR);
        return ReadResult{false, EINVAL, reason};
    };
    // Looked at before it is opened, so that opening a device or a pipe never happens; and
    // again once it is open, which is what counts when the name changed in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failure(errno);
    if (auto refused = refusal(st.st_mode)) return *refused;
    // Read-only, always: a capture is the station's record of a pass and is never changed.
    // Without blocking: a pipe put there since the look above must not hold the open.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return failure(errno);
    if (::fstat(file.get(), &st) != 0) return failure(errno);
    if (auto refused = refusal(st.st_mode)) return *refused;

    clearAvxUpperState();
    KissDeframer deframer;
    auto onFrame = [this, &deframer](std::span<const std::uint8_t> f) { handleFrame(f, &deframer); };
    // As big as the file, up to a chunk: a small capture is not read through a megabyte.
    const auto size = static_cast<std::int64_t>(st.st_size);
    const std::size_t chunkSize = std::clamp<std::size_t>(static_cast<std::size_t>(size) + 1, 4096, kReadChunk);
    const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(chunkSize);
    std::int64_t done = 0;
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk.get(), chunkSize);
        if (n < 0 && errno == EINTR) continue;
        // A read error after a good open ends the file where it broke; what was read stays.
        if (n <= 0) break;
        deframer.feed(std::span<const std::uint8_t>(chunk.get(), static_cast<std::size_t>(n)), onFrame);
        done += n;
        if (!hooks_->readProgress(done, size)) {
            deframer.dropOpenFrame();
            ReadResult stopped;
            stopped.stopped = true;
            return stopped;
        }
    }
    deframer.finish(onFrame);
    return {};
}

void Session::handleFrame(std::span<const std::uint8_t> bytes) { handleFrame(bytes, nullptr); }

void Session::handleFrame(std::span<const std::uint8_t> bytes, KissDeframer* source)
{
    frame_.FrameLength = static_cast<std::int64_t>(bytes.size());
    const std::size_t kept = std::min<std::size_t>(bytes.size(), kFrameBufferSize);
    // memmove, not memcpy: GCC inlines a memcpy of at most 512 bytes as `rep movsq`, whose
    // start-up cost, and the reads of the buffer it stalls right after, made this copy the
    // dearest line of the reader.
    std::memmove(&frame_.FrameBuffer[1], bytes.data(), kept);

    if (frame_.FrameBuffer[1] == kTimestampFrameType) {
        // Taken from the buffer, not the frame: a short timestamp frame gets the bytes that
        // earlier frames left behind.
        frame_.FrameTimestamp.assign(&frame_.FrameBuffer[2]);
        stampTimeRead_ = false;
        if (perFrame_.stamps) hooks_->timestampHandled(bytes);
        return;
    }
    ++frame_.FrameCount;
    const std::uint8_t counter = frame_.at(7), application = frame_.at(18), message = frame_.at(19);
    if (logEnabled_) {
        if (source && bytes.size() > FrameLog::kSharedMost + 1 && source->holds(bytes)) {
            // The reader's buffer becomes the log's: the frame stays where it is. The span still
            // points at it for the rest of this frame's handling.
            log_.append(frame_.FrameCount, frame_.FrameTimestamp, counter, application, message, source->takeFrame());
        } else {
            log_.append(frame_.FrameCount, frame_.FrameTimestamp, counter, application, message, bytes);
        }
    }
    if (auto& row = messageCounts_[application]) [[likely]]
        ++(*row)[message];
    else
        countMessage(application, message);
    storeOpen_ = true;
    layout_ = nullptr;
    rowsRecorded_ = 0;
    if (seriesOn_) beginSeriesFrame();
    DecodeFrame(*this);
    if (perFrame_.frames)
        hooks_->frameHandled({frame_.FrameCount, frame_.FrameTimestamp.view(), counter, application, message, bytes});
}

void Session::countMessage(std::uint8_t application, std::uint8_t message)
{
    messageCounts_[application] = std::make_unique<std::array<std::int64_t, 256>>();
    ++(*messageCounts_[application])[message];
}

// ---------------------------------------------------------------- recording

// While the store takes a frame's rows, every value goes to it (and, with a CSV column, to
// the journal). After its first refusal the frame's decoding ends, unless an observer asks
// for the rest; the store then takes nothing more from that frame.
Next Session::RecordSample(int channel, double value)
{
    ++rowsRecorded_;
    const bool stored = storeOpen_ && store_.RecordSample(channel, value, frame_.FrameTimestamp);
    if (stored && ChannelCatalogue::column(channel) >= 0) journal_.addValue(frame_.FrameCount, channel, value);
    if (!stored && storeOpen_) countNotKept();
    storeOpen_ = stored;
    if (seriesOn_) series_.add(channel, value);
    const bool more =
        perFrame_.samples &&
        hooks_->sampleDecoded({frame_.FrameCount, frame_.FrameTimestamp.view(), channel, value, {}, false, stored});
    return stored || more || seriesOn_ ? Next::GoOn : Next::Stop;
}

Next Session::RecordText(int channel, std::string_view text)
{
    ++rowsRecorded_;
    const bool stored = storeOpen_ && store_.RecordText(channel, text, frame_.FrameTimestamp);
    if (stored) journal_.addText(frame_.FrameCount, channel, text);
    if (!stored && storeOpen_) countNotKept();
    storeOpen_ = stored;
    if (seriesOn_) series_.addText(channel, text);
    const bool more = perFrame_.samples && hooks_->sampleDecoded({frame_.FrameCount, frame_.FrameTimestamp.view(),
                                                                  channel, 0.0, text, true, stored});
    return stored || more || seriesOn_ ? Next::GoOn : Next::Stop;
}

// The first refusal of a frame: the refused row and every row of the layout after it are
// values the store will not keep. The rows come in order, one call each, so the refused one
// is the last of the rows recorded so far. One count per frame, at that row; notKept()
// spreads it over the rest of the table, so that a long run past full channels pays for one
// counter per frame and not for decoding on.
void Session::countNotKept()
{
    if (!layout_ || rowsRecorded_ == 0 || rowsRecorded_ > layout_->rows.size()) return;
    if (refusedAt_.empty()) refusedAt_.assign(messageLayouts().size() * rowStride_, 0);
    ++refusedAt_[static_cast<std::size_t>(layout_ - layouts_) * rowStride_ + rowsRecorded_ - 1];
}

void Session::RecordMessageText(std::string text)
{
    amradText_ = std::move(text);
    hooks_->amradChanged();
}

void Session::ResetSession()
{
    store_.clear();
    frame_.FrameCount = 0;
    journal_.clear();
    refusedAt_.clear();
    series_.clear();
    filesTried_ = 0;
    filesRead_ = 0;
    for (auto& row : messageCounts_)
        if (row) row->fill(0);
    // Captions and units come from the catalogue and cannot have changed: nothing to apply.
}

std::vector<std::string> Session::runCaptures() const
{
    std::vector<std::string> captures = list3_;
    if (!currentFile_.empty() && std::find(captures.begin(), captures.end(), currentFile_) == captures.end())
        captures.push_back(currentFile_);
    return captures;
}

RunSummary Session::summary() const
{
    RunSummary s;
    s.filesTried = filesTried_;
    s.filesRead = filesRead_;
    s.dataFrames = frame_.FrameCount;
    for (int a = 0; a < 256; ++a) {
        const auto& row = messageCounts_[static_cast<std::size_t>(a)];
        if (!row) continue;
        for (int m = 0; m < 256; ++m) {
            const std::int64_t frames = (*row)[static_cast<std::size_t>(m)];
            if (frames > 0)
                s.perMessage.push_back(
                    {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(m), decoderName(a, m), frames});
        }
    }
    for (int c = 0; c < kChannelCount; ++c) {
        if (store_[c].Count > 0) ++s.channelsWithSamples;
        s.samples += store_[c].Count;
    }
    return s;
}

NotKept Session::notKept() const
{
    std::array<std::int64_t, kChannelCount> byChannel{};
    if (!refusedAt_.empty()) {
        for (const MessageLayout& m : messageLayouts()) {
            const std::size_t first = static_cast<std::size_t>(&m - layouts_) * rowStride_;
            std::int64_t frames = 0;  // refused at this row or before
            for (std::size_t i = 0; i < m.rows.size(); ++i) {
                // It and the rows after it were never values.
                if (!inFrameBuffer(m.rows[i].position, fieldWidth(m.rows[i].field))) break;
                frames += refusedAt_[first + i];
                byChannel[static_cast<std::size_t>(m.rows[i].channel)] += frames;
            }
        }
    }
    NotKept n;
    for (std::int16_t c : ChannelCatalogue::slotsAscending()) {
        const std::int64_t values = byChannel[static_cast<std::size_t>(c)];
        if (values == 0) continue;
        n.values += values;
        n.channels.push_back(c);
    }
    return n;
}

// ---------------------------------------------------------------- runs

void Session::beginOpenCommand()
{
    ResetSession();
    clearValueBoxes();
    hooks_->recordShown();
}

void Session::setSelection(std::vector<std::string> paths)
{
    // As the selection list keeps them: ascending over the whole path, byte by byte.
    std::sort(paths.begin(), paths.end());
    list3_ = std::move(paths);
}

void Session::readSelection()
{
    // A copy: whatever a command run during the yield does to List3, this run reads the
    // list it started with and never past its end.
    const std::vector<std::string> files = list3_;
    for (const std::string& path : files) {
        currentFile_ = path;
        setStatus(path);
        if (!hooks_->yieldToEvents()) return;
        ++filesTried_;
        hooks_->setBusy(true);
        const ReadResult r = ReadCaptureFile(path);
        hooks_->setBusy(false);
        if (!r.ok) {
            hooks_->openError(path, r.error, r.description);
            continue;
        }
        ++filesRead_;
        Option1_Click(kBatteryChannel);
        HScroll1_Change();
        if (r.stopped) return;
    }
}

void Session::openFiles(std::vector<std::string> paths)
{
    beginOpenCommand();
    setSelection(std::move(paths));
    readSelection();
}

void Session::beginLiveRun(std::string capturePath)
{
    beginOpenCommand();
    list3_.clear();
    currentFile_ = std::move(capturePath);
    setStatus(currentFile_);
}

void Session::readRecordedCapture()
{
    if (currentFile_.empty()) return;
    ++filesTried_;
    hooks_->setBusy(true);
    const ReadResult r = ReadCaptureFile(currentFile_);
    hooks_->setBusy(false);
    if (!r.ok) return hooks_->openError(currentFile_, r.error, r.description);
    ++filesRead_;
}

void Session::finishLiveRun()
{
    Option1_Click(kBatteryChannel);
    HScroll1_Change();
}

// ---------------------------------------------------------------- record view

void Session::clearValueBoxes()
{
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots())
        view_.Text1[static_cast<std::size_t>(c.channel)].clear();
}

void Session::Option1_Click(int channel)
{
    view_.CurrentChannel = channel;
    view_.anySelected = true;
    const std::string_view caption = ChannelCatalogue::caption(channel);
    const std::string_view unit = ChannelCatalogue::unit(channel);
    view_.FrameTitle.assign(caption);
    if (!unit.empty()) {
        view_.FrameTitle += " (";
        view_.FrameTitle += unit;
        view_.FrameTitle += ')';
    }
    view_.scroller.setMax(ChannelStore::isChannel(channel) ? store_[channel].Count : 0);
    hooks_->selectionChanged();
    ShowRecord();
    hooks_->drawChart(channel);
}

void Session::ShowRecord()
{
    const int current = view_.CurrentChannel;
    const bool isChannel = ChannelStore::isChannel(current);
    view_.scroller.setMax(isChannel ? store_[current].Count : 0);
    const int n = view_.scroller.value;
    // snprintf: joining std::strings here sets off a false -Wrestrict in GCC 12 at -O3.
    char text2[32];
    std::snprintf(text2, sizeof text2, "#%d / %d", n, view_.scroller.max);
    view_.Text2 = text2;
    // There is no record 0 (the scroller reaches it only while the channel is empty):
    // the boxes and the receive time keep what they show.
    if (n >= 1 && n <= kMaxSamples) {
        for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
            if (auto text = formatter_.text(c.channel, store_[c.channel].value(n), store_))
                view_.Text1[static_cast<std::size_t>(c.channel)] = std::move(*text);
        }
        if (isChannel) view_.Label1 = store_[current].stamp(n).str();
    }
    hooks_->recordShown();
}

void Session::HScroll1_Change()
{
    const int current = view_.CurrentChannel;
    view_.scroller.setMax(ChannelStore::isChannel(current) ? store_[current].Count : 0);
    if (view_.scroller.value > view_.scroller.max) return;
    ShowRecord();
}

void Session::showLiveRecord()
{
    Scroller& s = view_.scroller;
    const bool atEnd = s.value >= s.highest();
    const int current = view_.CurrentChannel;
    s.setMax(ChannelStore::isChannel(current) ? store_[current].Count : 0);
    if (atEnd) s.setValue(s.highest());
    ShowRecord();
}

void Session::moveScroller(int position)
{
    view_.scroller.setValue(position);
    HScroll1_Change();
}

ChartData Session::DrawChart(int channel) const
{
    ChartData chart;
    if (!ChannelStore::isChannel(channel)) return chart;
    const ChannelRecord& r = store_[channel];
    const std::span<const double> values = r.values();
    chart.values.assign(values.begin(), values.end());
    const auto rows = static_cast<std::size_t>(r.Count);
    chart.labels.reserve(rows);
    chart.stamps.reserve(rows);
    chart.valueTexts.reserve(rows);
    for (int n = 1; n <= r.Count; ++n) {
        const std::string_view stamp = r.stamp(n).view();
        // Characters 12 to 19 of "yyyy-mm-dd hh:mm:ss": the time of day.
        chart.labels.emplace_back(stamp.size() > 11 ? stamp.substr(11, 8) : std::string_view());
        chart.stamps.emplace_back(stamp);
        chart.valueTexts.push_back(formatter_.textOrNumber(channel, r.value(n), store_));
    }
    if (r.Count > 40) {
        chart.autoScale = false;
        chart.spacing = static_cast<int>(roundHalfEven(r.Count / 40.0));
    }
    return chart;
}

// ---------------------------------------------------------------- reports

void Session::setStatus(std::string text)
{
    statusText_ = std::move(text);
    hooks_->statusChanged();
}

void Session::WriteTLMFile()
{
    lastWriteFailed_ = false;
    if (currentFile_.empty()) return setStatus("no input file");
    // The value boxes hold UTF-8; the report is 8-bit, as it always was.
    std::vector<std::string> texts(kChannelCount);
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
        const auto i = static_cast<std::size_t>(c.channel);
        texts[i] = formatter_.reportText(view_.Text1[i]);
    }
    const WriteOutcome out = writeReport(
        currentFile_, ".tlm",
        [&texts](std::string& piece) {
            piece = buildTlmReport(ValueTexts(texts.data(), kChannelCount));
            return false;
        },
        list3_);
    lastWriteFailed_ = !out.ok;
    setStatus(out.status);
}

void Session::WriteCSVFile()
{
    lastWriteFailed_ = false;
    if (currentFile_.empty()) return setStatus("no input file");
    CsvExport csv(frame_.FrameCount, journal_);
    const WriteOutcome out = writeReport(
        currentFile_, ".csv", [&csv](std::string& piece) { return csv.next(piece); }, list3_);
    lastWriteFailed_ = !out.ok;
    setStatus(out.status);
}

}  // namespace corvane
