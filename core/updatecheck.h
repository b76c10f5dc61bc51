#pragma once

// Asks the maker's web server whether a newer version of the program is published. The update
// text file holds the version, "|", and the release notes with "/n" for each line break.

#include <QString>
#include <chrono>
#include <stop_token>

namespace updatecheck {

inline constexpr char kUpdateUrl[] = "https://www.brunvelt.example/update/Brunvelt.txt";
inline constexpr std::chrono::milliseconds kTimeout{10000};

struct Request {
    QString url = QString::fromLatin1(kUpdateUrl);
    std::chrono::milliseconds timeout = kTimeout; // for the whole transfer
    std::stop_token stop;                         // a stop request ends the transfer early
};

// Digits separated by single dots ("1.4", "10.12.3"), nothing else.
bool isVersion(const QString& text);
// Compares two versions part by part as whole numbers, a missing part counting as 0: "1.5" and
// "1.05" are equal, "1.10" is newer than "1.4", "10.1" newer than "9.9". Negative, 0 or positive
// as a is older than, equal to or newer than b. Both must satisfy isVersion.
int compareVersions(const QString& a, const QString& b);

} // namespace updatecheck

namespace Functies {

// True when the program (Declaraties::sProgvers) is up to date or the check failed in any way
// (no answer within the time-out, an HTTP status other than 200, no valid version). False when
// a newer version is published; its release notes, with "/n" turned into CR LF, are then in
// Declaraties::sUpdate (left as it was when the file has no notes). Blocks for at most the
// time-out; meant for the update thread.
bool Uptodate();
bool Uptodate(const updatecheck::Request& request);

} // namespace Functies
