#pragma once

// The station's settings for forwarding frames to a SiDS telemetry server: who received a
// frame, where, for which satellite, and where to send it.
//
// Kept in the platform's standard settings place under the organisation "corvane" and the
// application "station" (on Linux ~/.config/corvane/station.conf), so that the window and
// corvane-decode share one set of settings whatever their own application names are.

#include <QSettings>
#include <QString>
#include <optional>
#include <vector>

namespace corvane {

struct StationSettings {
    QString callsign;
    std::optional<double> latitude;   // degrees, north positive
    std::optional<double> longitude;  // degrees, east positive
    // The satellite's catalogue number. No default can be right for every satellite, so
    // forwarding is refused until it is set.
    std::optional<qint64> noradId;
    QString serverUrl;
    bool forwarding = false;

    bool operator==(const StationSettings&) const = default;
};

enum class StationField { Callsign, Latitude, Longitude, NoradId, ServerUrl };

struct StationProblem {
    StationField field;
    QString message;  // a whole sentence for the user; never shows a password or a query
};

// Everything that would make forwarding send a wrong or unusable request, one problem per
// field, in the order of StationField. Empty: frames may be forwarded.
std::vector<StationProblem> checkStation(const StationSettings& station);

// Sets one field from text as typed in a dialog or on the command line. Numbers take a
// decimal point whatever the locale; coordinates may end in their hemisphere letter
// ("8.95564W" is -8.95564). On a problem the setting is left as it was.
std::optional<StationProblem> setStationField(StationSettings& station, StationField field, const QString& text);

// The field's value as setStationField reads it back (empty when not set).
QString stationFieldText(const StationSettings& station, StationField field);

// The settings in the standard place, and in any other QSettings (tests, portable setups).
QString stationSettingsPath();
StationSettings loadStationSettings();
StationSettings loadStationSettings(QSettings& settings);
// False when the settings could not be written; the message says why.
bool saveStationSettings(const StationSettings& station, QString* error = nullptr);
bool saveStationSettings(QSettings& settings, const StationSettings& station, QString* error = nullptr);

// The server URL as it may be shown: without user name, password, query and fragment,
// where tokens live.
QString redactedUrl(const QString& url);

}  // namespace corvane
