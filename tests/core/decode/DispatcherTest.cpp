// The decoders at their own layer: a frame in, the values handed to the recorder out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "TestFrames.h"
#include "decode/Dispatcher.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// A recorder that keeps everything it is handed, and can refuse one channel as a full
// channel does.
class Recording : public Recorder {
public:
    // Bytes go in from index 1, so buffer indices equal frame positions (position 1 is the type
    // byte). The copy stops at kFrameBufferSize, but FrameLength keeps the full size, which lets a
    // frame claim more than the buffer holds.
    explicit Recording(const Bytes& bytes)
    {
        frame.FrameLength = static_cast<std::int64_t>(bytes.size());
        std::memcpy(&frame.FrameBuffer[1], bytes.data(), std::min<std::size_t>(bytes.size(), kFrameBufferSize));
    }
    FrameState frame;
    // -1 matches no channel the decoders record, so by default nothing is refused.
    int refused = -1;
    std::vector<std::pair<int, double>> samples;
    std::vector<std::pair<int, std::string>> texts;
    std::optional<std::string> message;

    // Failing on a channel recorded twice means a Worked case also checks that each row writes its
    // own channel once.
    std::map<int, double> sampleMap() const
    {
        std::map<int, double> m;
        for (const auto& [c, v] : samples) EXPECT_TRUE(m.emplace(c, v).second) << "channel " << c << " twice";
        return m;
    }

private:
    const FrameState& currentFrame() const override { return frame; }
    // Stop copies the store's answer for a full channel. The refused sample is not kept, so the
    // test can see where decoding ended.
    Next RecordSample(int channel, double value) override
    {
        if (channel == refused) return Next::Stop;
        samples.emplace_back(channel, value);
        return Next::GoOn;
    }
    Next RecordText(int channel, std::string_view text) override
    {
        if (channel == refused) return Next::Stop;
        texts.emplace_back(channel, text);
        return Next::GoOn;
    }
    // message stays nullopt until a decoder sets it, which tells "not touched" apart from an empty
    // text.
    void RecordMessageText(std::string text) override { message = std::move(text); }
};

using Expected = std::map<int, double>;

// One decoding case: a name for the test title, a whole frame built with dataFrame, and the
// samples it must yield.
struct WorkedExample {
    const char* name;
    Bytes frame;
    Expected samples;  // every channel the frame must record, and nothing else
};

class Worked : public ::testing::TestWithParam<WorkedExample> {};

// Equal sizes plus a match on each expected channel mean no extra channel is recorded. These
// families record samples only, never texts or a message.
TEST_P(Worked, RecordsExactlyTheseSamples)
{
    Recording r(GetParam().frame);
    DecodeFrame(r);
    const Expected got = r.sampleMap();
    ASSERT_EQ(got.size(), GetParam().samples.size());
    for (const auto& [channel, value] : GetParam().samples) {
        ASSERT_TRUE(got.count(channel)) << "channel " << channel;
        EXPECT_DOUBLE_EQ(got.at(channel), value) << "channel " << channel;
    }
    EXPECT_TRUE(r.texts.empty());
    EXPECT_FALSE(r.message);
}

// Positions 22, 38, 40 and 82 carry the only non-zero bytes of an 83-byte frame of message 41/82.
// They give the four non-zero channels that epsOutputsExpected lists among the zeros of rows 111
// to 147.
Bytes epsOutputsFrame()
{
    Bytes f = dataFrameOfLength(41, 82, 83);
    put(f, 22, {0x34, 0x12});
    put(f, 38, {0x01, 0x00});
    put(f, 40, {0x0A, 0x00});
    put(f, 82, {0xFF, 0xFF});
    return f;
}

Expected epsOutputsExpected()
{
    Expected e;
    for (int c = 111; c <= 147; ++c) e[c] = 0;
    e[112] = 4660;
    e[122] = e[124] = 1;
    e[126] = 10;
    e[147] = 65535;
    return e;
}

// Every channel from first to last inclusive at zero, the base for decoders whose rows mostly read
// zero.
Expected zeros(int first, int last)
{
    Expected e;
    for (int c = first; c <= last; ++c) e[c] = 0;
    return e;
}

// Takes the map by value, so the base is copied and then changed only in the listed channels.
Expected with(Expected e, std::initializer_list<std::pair<const int, double>> changes)
{
    for (const auto& [c, v] : changes) e[c] = v;
    return e;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Families, Worked,
    ::testing::Values(
        WorkedExample{"obc_status",
                      dataFrame(5, 1, {0x07, 0x10, 0x0E, 0, 0, 0x2C, 0x10, 0x64, 0, 0, 0x03, 0x80, 0x3E, 0x51, 0x59, 0x12, 0x02}),
                      {{886, 7}, {887, 3600}, {888, 4140}, {889, 100}, {890, 0}, {891, 3}, {892, 1498496640}, {893, 18}, {894, 2}}},
        // Unsigned counters: the top bit set is a large value, not a failure.
        WorkedExample{"obc_status_top_bit_uptime",
                      dataFrame(5, 1, {0x07, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}),
                      {{886, 7}, {887, 2147483648.0}, {888, 0}, {889, 0}, {890, 0}, {891, 0}, {892, 4294967295.0}, {893, 0}, {894, 0}}},
        WorkedExample{"obc_reboot_count", dataFrame(5, 204, {0x34, 0x12}), {{895, 4660}}},
        WorkedExample{"trxvu_telemetry",
                      dataFrame(38, 26, {0x64, 0, 0x86, 0x06, 0xE8, 0x03, 0xDC, 0x05, 0xB8, 0x0B, 0x1C, 0x0C, 0xA0, 0x0F}),
                      {{959, 100 * 0.0897}, {960, 1670 * 13.352 - 22300}, {961, 1000 * 0.0305}, {962, 1500 * 0.00488},
                       {963, 3000 * -0.0546 + 189.5522}, {964, 3100 * -0.0546 + 189.5522}, {965, 4000 * 0.03 - 152}}},
        WorkedExample{"trxvu_telemetry_zero_readings", dataFrame(38, 26, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                      {{959, 0}, {960, -22300}, {961, 0}, {962, 0}, {963, 189.5522}, {964, 189.5522}, {965, -152}}},
        WorkedExample{"eps_power", dataFrame(41, 81, {0, 0x34, 0x12}), with(zeros(100, 110), {{101, 4660}})},
        WorkedExample{"eps_watchdog_full_range",
                      dataFrame(41, 83, {1, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x80, 5, 6}),
                      with(zeros(148, 156), {{148, 1}, {149, 2147483647}, {150, 2147483648.0}, {151, 5}, {152, 6}})},
        WorkedExample{"eps_basic_unsigned_temperatures", dataFrame(41, 84, {0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}),
                      with(zeros(157, 168), {{159, 65534}, {160, 65535}})},
        WorkedExample{"eps_basic_odd_position_168",
                      [] { Bytes f = dataFrameOfLength(41, 84, 42); put(f, 38, {1, 2, 3, 0x34, 0x12}); return f; }(),
                      with(zeros(157, 168), {{165, 1}, {166, 2}, {167, 3}, {168, 4660}})},
        WorkedExample{"eps_outputs", epsOutputsFrame(), epsOutputsExpected()},
        WorkedExample{"deployment_92_48", dataFrame(61, 195, {0x92, 0x48}),
                      with(zeros(200, 213), {{200, 1}, {203, 1}, {206, 1}, {208, 1}, {211, 1}})},
        WorkedExample{"deployment_ff_ff", dataFrame(61, 195, {0xFF, 0xFF}),
                      with(zeros(200, 213), {{200, 1}, {201, 1}, {202, 1}, {203, 1}, {204, 1}, {205, 1}, {206, 1},
                                             {207, 1}, {208, 1}, {209, 1}, {210, 1}, {211, 1}, {212, 1}, {213, 1}})},
        WorkedExample{"deployment_bit0_is_no_flag", dataFrame(61, 195, {0x01, 0x01}), zeros(200, 213)},
        WorkedExample{"adcs_rates",
                      dataFrame(77, 146, {0, 0, 0x80, 0x3F, 0, 0, 0xC0, 0xBF, 0xCD, 0xCC, 0xCC, 0x3D}),
                      {{300, 1.0}, {301, -1.5}, {302, 0.10000000149011612}}},
        WorkedExample{"adcs_css_raw", dataFrame(77, 166, {1, 0, 0, 1, 0xFF, 0xFF, 0x34, 0x12, 0, 0, 0x10, 0}),
                      {{303, 1}, {304, 256}, {305, 65535}, {306, 4660}, {307, 0}, {308, 16}}},
        WorkedExample{"payload_pressure", dataFrame(85, 170, {0x10, 0x27, 0x20, 0x4E, 0x19, 0}),
                      {{400, 10000}, {401, 20000}, {402, 25}}},
        WorkedExample{"payload_history", dataFrame(85, 175, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0}),
                      {{403, 1}, {404, 2}, {405, 3}, {406, 4}, {407, 5}, {408, 6}, {409, 7}, {410, 8}, {411, 9}, {412, 10}}},
        WorkedExample{"unknown_message_of_known_application", dataFrame(5, 2, {1, 2, 3}), {}},
        WorkedExample{"unknown_application", dataFrame(0, 1, {1, 2, 3}), {}},
        WorkedExample{"adcs_id_of_payload", dataFrame(77, 170, {1, 2, 3}), {}},
        WorkedExample{"payload_id_of_adcs", dataFrame(85, 146, {1, 2, 3}), {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Decoders, TrxvuValuesAreMultiplyThenAddInDouble)
{
    // The fields give readings 100, 1670, 1000, 1500, 3000, 3100 and 4000. Channel 963 takes 3000
    // from positions 29 and 30.
    Recording r(dataFrame(38, 26, {0x64, 0, 0x86, 0x06, 0xE8, 0x03, 0xDC, 0x05, 0xB8, 0x0B, 0x1C, 0x0C, 0xA0, 0x0F}));
    DecodeFrame(r);
    // Bit-exact, not merely close: the CSV export writes the exact double.
    volatile double reading = 3000, factor = -0.0546, offset = 189.5522;
    const double product = reading * factor;
    EXPECT_EQ(r.sampleMap().at(963), product + offset);
}

TEST(Decoders, UptimeBytesBecomeTheChannelsText)
{
    // The first byte is seconds and the fourth is days: 0x3B, 0x3B, 0x17, 0x0A are 59, 59, 23 and
    // 10. Message 64 writes channel 966, and 74 writes 967.
    Recording rx(dataFrame(38, 64, {0x3B, 0x3B, 0x17, 0x0A}));
    DecodeFrame(rx);
    EXPECT_EQ(rx.texts, (std::vector<std::pair<int, std::string>>{{966, "10d 23:59:59"}}));
    EXPECT_TRUE(rx.samples.empty());
    Recording tx(dataFrame(38, 74, {0xFF, 0xFF, 0xFF, 0xFF}));
    DecodeFrame(tx);
    EXPECT_EQ(tx.texts, (std::vector<std::pair<int, std::string>>{{967, "255d 255:255:255"}}));
}

// A Stop (the store's answer for a full channel) ends the frame at that row: the rows
// before it stay, the rows after it are never read.
TEST(Decoders, StopEndsTheFrameAtThatRow)
{
    // Rows are 886 (one byte, 7), 887 (four bytes, 1) and 888 (two bytes, 9). Refusing 888 keeps
    // the first two and reads nothing after it.
    Recording r(dataFrame(5, 1, {7, 1, 0, 0, 0, 9, 0}));
    r.refused = 888;  // the third row of message 1
    DecodeFrame(r);
    EXPECT_EQ(r.samples, (std::vector<std::pair<int, double>>{{886, 7}, {887, 1}}));

    // A refused text is not kept, like a refused sample.
    Recording text(dataFrame(38, 64, {1, 2, 3, 4}));
    text.refused = 966;
    DecodeFrame(text);
    EXPECT_TRUE(text.texts.empty());
}

TEST(Decoders, RowsAreRecordedInTheirTablesOrder)
{
    // Message 41/82 has 37 rows, and they arrive as 111, 112 and so on to 147 with none skipped or
    // reordered.
    Recording r(epsOutputsFrame());
    DecodeFrame(r);
    ASSERT_EQ(r.samples.size(), 37u);
    for (std::size_t i = 0; i < r.samples.size(); ++i) EXPECT_EQ(r.samples[i].first, 111 + static_cast<int>(i));
}

TEST(Decoders, NamesOfTheDecoders)
{
    // Known application and message pairs map to their decoder's name. Unknown pairs, including a
    // known application with an unknown message, give an empty string.
    EXPECT_EQ(decoderName(5, 1), "DecodeObcStatus");
    EXPECT_EQ(decoderName(5, 176), "DecodeAmradMessage");
    EXPECT_EQ(decoderName(85, 175), "DecodePayloadPressureHistory");
    EXPECT_EQ(decoderName(5, 2), "");
    EXPECT_EQ(decoderName(0, 0), "");
}

// One message-line case: a name for the test title, a frame and the message text it must leave
// behind.
struct AmradCase {
    const char* name;
    Bytes frame;
    std::optional<std::string> text;  // nullopt: the message line is not touched
};

class Amrad : public ::testing::TestWithParam<AmradCase> {};

TEST_P(Amrad, SetsTheMessageLine)
{
    // The message text is built from position 21 to the frame's last byte but one, dropping bytes
    // above 0x7E while keeping control characters. "Hi!" loses 0xFF and the final 0x00. A 513-byte
    // frame gives positions 21 to 512, which is 492 letters. A 600-byte frame overruns the buffer
    // and leaves the message untouched, as does a frame with other IDs.
    Recording r(GetParam().frame);
    DecodeFrame(r);
    EXPECT_EQ(r.message, GetParam().text);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_TRUE(r.texts.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Amrad,
    ::testing::Values(AmradCase{"skips_high_bytes_and_the_last_byte", dataFrame(5, 176, {0x48, 0x69, 0xFF, 0x21, 0x00}), "Hi!"},
                      AmradCase{"control_characters_kept", dataFrame(5, 176, {0x41, 0x0A, 0x01, 0x42, 0x7F, 0x43, 0x44}),
                                std::string("A\n\x01" "BC", 5)},
                      AmradCase{"length_21_gives_empty_text", dataFrame(5, 176, {0x41}), ""},
                      AmradCase{"frame_of_other_ids_leaves_it", Bytes{0, 1, 2}, std::nullopt},
                      AmradCase{"beyond_the_buffer_keeps_the_old_text",
                                [] { Bytes f = dataFrameOfLength(5, 176, 600); std::fill(f.begin() + 20, f.end(), 'a'); return f; }(),
                                std::nullopt},
                      AmradCase{"exactly_to_the_buffer_end",
                                [] { Bytes f = dataFrameOfLength(5, 176, 513); std::fill(f.begin() + 20, f.end(), 'a'); return f; }(),
                                std::string(492, 'a')}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
