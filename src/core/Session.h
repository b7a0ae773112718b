#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/Recorder.h"
#include "format/ValueFormat.h"
#include "intake/FrameLog.h"
#include "intake/FrameState.h"
#include "store/ChannelStore.h"
#include "store/Journal.h"

namespace corvane {

// What a front-end may be told. The core never shows anything itself: the window turns
// these into widgets and message boxes, the command-line decoder into lines of text.
class SessionHooks {
public:
    virtual ~SessionHooks() = default;
    // Before each capture file of a run: the window processes its pending events once.
    // False ends the run there (the window was closed meanwhile).
    virtual bool yieldToEvents() { return true; }
    virtual void setBusy(bool) {}
    virtual void statusChanged() {}
    // A capture file could not be opened; the run goes on with the next one.
    virtual void openError(const std::string& /*path*/, int /*code*/, const std::string& /*reason*/) {}
    virtual void amradChanged() {}
    // CurrentChannel, the colours and the chart title changed.
    virtual void selectionChanged() {}
    // Value boxes, counter, receive time or scroller changed.
    virtual void recordShown() {}
    virtual void drawChart(int /*channel*/) {}
    // A file of a run has been read (logged frames are available).
    virtual void fileRead() {}
};

// The record scroller: minimum 1, maximum the current channel's Count. A maximum below
// the minimum (Count 0) lets it span 0 to 1.
struct Scroller {
    int min = 1;
    int max = 1;
    int value = 1;
    int lowest() const { return std::min(min, max); }
    int highest() const { return std::max(min, max); }
    void setMax(int m)
    {
        max = m;
        value = std::clamp(value, lowest(), highest());
    }
    void setValue(int v) { value = std::clamp(v, lowest(), highest()); }
};

// What the record view shows, kept here so that the reports read exactly what the window
// shows, with or without a window.
struct RecordView {
    int CurrentChannel = 0;
    bool anySelected = false;  // before the first selection no value box is highlighted
    Scroller scroller;
    std::array<std::string, kChannelCount> Text1;  // value texts by channel number
    std::string Text2;                             // "#n / max"
    std::string Label1;                            // receive time of the current sample
    std::string FrameTitle;                        // chart frame: caption (unit)
};

struct ReadResult {
    bool ok = true;
    int error = 0;
    std::string description;
};

struct ChartData {
    std::vector<double> values;
    std::vector<std::string> labels;
    bool autoScale = true;
    int spacing = 1;
};

// The one door to the decoder: frame state, channel store, frame log, selection and record
// view. The window and corvane-decode both drive it.
class Session : public Recorder {
public:
    // locale: a name such as "de_DE" or "C" for the value texts; empty for the user's own.
    explicit Session(std::string_view locale = {});

    void setHooks(SessionHooks* hooks) { hooks_ = hooks ? hooks : &noHooks_; }
    // The command-line decoder without --log or --hex does not need the lines.
    void setLogEnabled(bool on) { logEnabled_ = on; }

    FrameState frame;
    ChannelStore store;
    FrameLog log;
    RecordView view;
    std::string CurrentFile;
    std::vector<std::string> List3;  // the chosen capture files, sorted
    std::string AmradText;            // the message line below the tabs
    std::string StatusText;           // the status line

    // --- intake
    ReadResult ReadCaptureFile(const std::string& path);
    void handleFrame(std::span<const std::uint8_t> frameBytes);
    // --- decoding (the recording side the decoders use)
    const FrameState& currentFrame() const override { return frame; }
    Next RecordSample(int channel, double value) override;
    Next RecordText(int channel, std::string_view text) override;
    void RecordMessageText(std::string text) override;
    // --- store
    void ResetSession();
    const Journal& journal() const { return journal_; }
    // --- the Open command, without its dialog
    void beginOpenCommand();
    void setSelection(std::vector<std::string> paths);
    void readSelection();
    void openFiles(std::vector<std::string> paths);  // all three, as a confirmed dialog does
    // --- record view
    void Option1_Click(int channel);
    void ShowRecord();
    void HScroll1_Change();
    void moveScroller(int position);  // as a user moving the scroller
    void clearValueBoxes();
    ChartData DrawChart(int channel) const;
    const ValueFormatter& formatter() const { return formatter_; }
    // --- reports
    void WriteTLMFile();
    void WriteCSVFile();
    bool lastWriteFailed() const { return lastWriteFailed_; }
    void setStatus(std::string text);

private:
    SessionHooks noHooks_;
    SessionHooks* hooks_ = &noHooks_;
    ValueFormatter formatter_;
    bool logEnabled_ = true;
    bool lastWriteFailed_ = false;
    Journal journal_;
};

// Sorts the chosen paths as the selection list keeps them: ascending over the whole path.
void sortSelection(std::vector<std::string>& paths);

}  // namespace corvane
