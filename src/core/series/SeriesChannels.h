#pragma once

#include <string_view>

namespace corvane {

// What the series says about a channel. Every channel a decoder records is in the series,
// also the three that the window does not show; their captions are this program's own:
//   109 "reserved"          the power message's word at 38, whose layout calls it so
//   110 "EPS Power word 40"  the power message's word at 40
//   168 "EPS Basic word 41"  the basic message's word at 41
// so that a reader of an export can find the field they came from. Units are the window's
// unit labels; these three have none.
bool isRecordedChannel(int channel);
std::string_view seriesCaption(int channel);
std::string_view seriesUnit(int channel);

}  // namespace corvane
