#pragma once

// The one door to the decoder. The window and corvane-decode both drive a Session: they
// give it commands and read its const views, and learn what changed through SessionHooks.
// Nothing outside the core writes into its state.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "RecordView.h"
#include "SessionHooks.h"
#include "decode/Recorder.h"
#include "format/ValueFormat.h"
#include "intake/FrameLog.h"
#include "intake/FrameState.h"
#include "reports/NotKept.h"
#include "series/ChannelFilter.h"
#include "series/SeriesStore.h"
#include "store/ChannelStore.h"
#include "store/Journal.h"

namespace corvane {

class KissDeframer;

class Session : private Recorder {
public:
    // locale: a name such as "de_DE" or "C" for the value texts; empty for the user's own.
    explicit Session(std::string_view locale = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // ---------------------------------------------------------------- set-up
    void setHooks(SessionHooks* hooks);
    // Without the frame log (a front-end that never shows its lines) a run keeps no frames.
    void setLogEnabled(bool on) { logEnabled_ = on; }

    // ---------------------------------------------------------------- a run of capture files
    // The Open command, without its dialog: a fresh run (store, frame count, journal and
    // summary emptied, value boxes cleared), then the selection, then reading it.
    void beginOpenCommand();
    // The chosen files, kept sorted by their whole paths (List3).
    void setSelection(std::vector<std::string> paths);
    // Reads List3 in order, one file after the other, yielding before each; selects channel
    // 888 after each readable file. A file that cannot be opened goes to openError.
    void readSelection();
    // All three, as a confirmed dialog does.
    void openFiles(std::vector<std::string> paths);

    // ---------------------------------------------------------------- a live run
    // A fresh run whose current file is the capture being recorded: no file list to read.
    void beginLiveRun(std::string capturePath);
    // What the capture being recorded holds already, read and counted as one file of a run,
    // so that a live run into an existing capture holds what a later reading of it will.
    // Nothing is shown; a capture that cannot be read goes to openError.
    void readRecordedCapture();
    // One unescaped frame, timestamp or data, exactly as a capture file's frames are handled.
    void handleFrame(std::span<const std::uint8_t> frame);
    // The record view again after live frames. The scroller takes the current channel's new
    // count; standing at its end it moves to the new end and so follows the newest record,
    // moved back it stays where the user put it, as a terminal's scrollback does.
    void showLiveRecord();
    // The end of a live run, as the end of reading its capture: channel 888 selected and the
    // scroller's record shown, so that the reports read what they read after an Open.
    void finishLiveRun();

    // ---------------------------------------------------------------- the record view
    // Selects a channel, as a click on its selector does, and shows the record.
    void Option1_Click(int channel);
    // Moves the scroller, as the user does, and shows that record of every channel.
    void moveScroller(int position);

    // ---------------------------------------------------------------- reports, status line
    // The reports beside CurrentFile; the status line says how it went.
    void WriteTLMFile();
    void WriteCSVFile();
    void setStatus(std::string text);

    // ---------------------------------------------------------------- the time series
    // Every value the decoders produce, with its frame's number and time, without the
    // store's cap: past a full channel the decoding of a frame goes on for the series while
    // the store, the record view, the chart and the reports take exactly what they take
    // without it. Off by default, so that a front-end that never shows or writes it pays
    // nothing per sample. On, it starts with the next data frame (of a file or a live link
    // alike); off, it is emptied. A new run empties it.
    void setSeriesEnabled(bool on);
    bool seriesEnabled() const { return seriesOn_; }
    // The long-form export (SeriesCsvExport) of the channels of the filter, written to path as
    // the reports are written: through a temporary file renamed into place, never over a
    // capture of the run (List3, or the one being recorded). The status line says how it went.
    void WriteSeriesFile(const std::string& path, const ChannelFilter& filter = ChannelFilter::all());

    // ---------------------------------------------------------------- views
    const RecordView& view() const { return view_; }
    ChartData DrawChart(int channel) const;
    const FrameLog& log() const { return log_; }
    const Journal& journal() const { return journal_; }
    RunSummary summary() const;
    const std::string& CurrentFile() const { return currentFile_; }
    const std::vector<std::string>& List3() const { return list3_; }
    // Every capture of the run, which no file the program writes may replace: the chosen
    // files and, in a live run, the capture being recorded (the current file, in no list).
    std::vector<std::string> runCaptures() const;
    const std::string& AmradText() const { return amradText_; }  // the message line below the tabs
    const std::string& StatusText() const { return statusText_; }
    bool lastWriteFailed() const { return lastWriteFailed_; }
    // What the run decoded but the store did not keep, so that an export can say so.
    NotKept notKept() const;
    const FrameState& frame() const { return frame_; }
    const ChannelStore& store() const { return store_; }
    const SeriesStore& series() const { return series_; }

private:
    struct ReadResult {
        bool ok = true;
        int error = 0;
        std::string description;
        bool stopped = false;  // readProgress said stop
    };
    ReadResult ReadCaptureFile(const std::string& path);
    // source: the deframer the frame comes from, whose buffer the log may take over.
    void handleFrame(std::span<const std::uint8_t> frame, KissDeframer* source);
    void ResetSession();
    void clearValueBoxes();
    void ShowRecord();
    void HScroll1_Change();
    void countMessage(std::uint8_t application, std::uint8_t message);  // the first of its application
    void countNotKept();
    void beginSeriesFrame();

    // Recorder: what the decoders see of the session.
    const FrameState& currentFrame() const override { return frame_; }
    Next RecordSample(int channel, double value) override;
    Next RecordText(int channel, std::string_view text) override;
    void RecordMessageText(std::string text) override;
    void RecordingLayout(const MessageLayout& layout) override { layout_ = &layout; }

    SessionHooks noHooks_;
    SessionHooks* hooks_ = &noHooks_;
    SessionHooks::PerFrameCalls perFrame_;
    ValueFormatter formatter_;
    bool logEnabled_ = true;
    bool lastWriteFailed_ = false;
    bool storeOpen_ = true;                  // the store still takes rows of the current frame
    const MessageLayout* layout_ = nullptr;  // of the current frame
    std::size_t rowsRecorded_ = 0;           // rows of the current frame handed to the recorder so far
    bool seriesOn_ = false;
    // The time of FrameTimestamp, read once per timestamp frame rather than per data frame.
    bool stampTimeRead_ = false;
    std::optional<UtcSeconds> stampTime_;

    FrameState frame_;
    ChannelStore store_;
    FrameLog log_;
    Journal journal_;
    SeriesStore series_;
    RecordView view_;
    std::string currentFile_;
    std::vector<std::string> list3_;  // the chosen capture files, sorted
    std::string amradText_;
    std::string statusText_;

    // Frames of this run whose first refused value was each row of the layouts, rowStride_
    // slots for each layout of messageLayouts(); empty until the first refusal.
    std::vector<std::int64_t> refusedAt_;
    const MessageLayout* layouts_;
    std::size_t rowStride_ = 0;
    int filesTried_ = 0;
    int filesRead_ = 0;
    // Data frames per (application, message): a row of 256 counters for each application ID
    // seen, so that counting a frame is two lookups whatever the capture holds.
    std::array<std::unique_ptr<std::array<std::int64_t, 256>>, 256> messageCounts_;
};

}  // namespace corvane
