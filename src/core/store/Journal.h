#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One value recorded by one data frame and shown in a CSV column.
struct JournalEntry {
    std::int64_t frame;
    std::int16_t channel;
    std::int16_t text;  // index into Journal::texts for the uptime texts, else -1
    double value;
};

// What each data frame of a run recorded, in recording order: the CSV export's lines are
// made of it. It grows with the run and is emptied with the store.
struct Journal {
    std::vector<JournalEntry> entries;
    std::vector<std::string> texts;

    void addValue(std::int64_t frame, int channel, double value)
    {
        entries.push_back({frame, static_cast<std::int16_t>(channel), -1, value});
    }
    void addText(std::int64_t frame, int channel, std::string_view text)
    {
        entries.push_back({frame, static_cast<std::int16_t>(channel), static_cast<std::int16_t>(texts.size()), 0.0});
        texts.emplace_back(text);
    }
    void clear()
    {
        entries.clear();
        texts.clear();
    }
};

}  // namespace corvane
